# lumi_add_test(<name> SOURCES <files...> LIBS <targets...> [DISPLAY])
# One GoogleTest executable; each test case becomes a ctest test. DISPLAY labels them as needing an X server.
# In the sanitized test tree, test code is compiled without optimisation: optimising the sanitized expansion of the
# test macros took over half of that tree's build, while the code under test keeps its optimisation.
function(lumi_unoptimized_under_sanitizers target)
  if(LUMI_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

function(lumi_add_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  # Leak suppressions must be linked into every test binary; a static library would drop them.
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumi_test_support GTest::gtest GTest::gmock)
  lumi_unoptimized_under_sanitizers(${name})
  set(properties LABELS unit)
  if(T_DISPLAY)
    # One X server each: ctest hands out the servers test.sh starts when given its resource file, else ignores this.
    set(properties LABELS display RESOURCE_GROUPS displays:1)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties})
endfunction()
