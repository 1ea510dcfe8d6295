# A test that hangs (a dialog nobody answers, a wait with no end) is ended after this many seconds and fails, and
# the run goes on.
set(LUMI_TEST_TIMEOUT 600)

# lumi_add_test(<name> SOURCES <files...> LIBS <targets...> [DISPLAY] [COST <weight>] [TIMEOUT <seconds>])
# One GoogleTest executable; each test case becomes a ctest test. DISPLAY labels them as needing an X server.
# TIMEOUT bounds each test case, in seconds (LUMI_TEST_TIMEOUT unless given).
# In the sanitized test tree the tests' own code is compiled unoptimised and without the undefined-behaviour checks,
# which the code under test keeps: optimising and checking the expanded test macros took most of that tree's build.
# AddressSanitizer stays, so the tests' own memory mistakes are still caught.
function(lumi_light_test_code target)
  if(LUMI_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

function(lumi_add_test name)
  cmake_parse_arguments(T "DISPLAY" "COST;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # Leak suppressions must be linked into every test binary; a static library would drop them.
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumi_test_support GTest::gtest GTest::gmock)
  lumi_light_test_code(${name})
  # GoogleTest's headers took about a second of every test file's compile: made once, every test binary reuses them,
  # with the same thread support throughout, as the toolkit's libraries ask of some binaries.
  target_compile_options(${name} PRIVATE -pthread)
  target_precompile_headers(${name} REUSE_FROM lumi_test_pch)
  # Eight test files a compile in the trees CI only runs: each one's own headers are parsed once, not eight times.
  if(LUMI_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  set(properties LABELS unit)
  if(T_DISPLAY)
    # One X server each: ctest hands out the servers test.sh starts when given its resource file, else ignores this.
    set(properties LABELS display RESOURCE_GROUPS displays:1)
  endif()
  # Long tests start first when ctest has no timings of its own yet (a fresh tree), so none is left running alone.
  if(T_COST)
    list(APPEND properties COST ${T_COST})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${LUMI_TEST_TIMEOUT})
  endif()
  list(APPEND properties TIMEOUT ${T_TIMEOUT})
  # Listing a sanitized binary's tests took over the default 5 s on a loaded machine, failing the whole run.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()
