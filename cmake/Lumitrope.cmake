# A test that hangs (a dialog nobody answers, a wait with no end) is ended after this many seconds and fails, and
# the run goes on.
set(LUMI_TEST_TIMEOUT 600)

# lumi_add_test(<name> SOURCES <files...> LIBS <targets...> [DISPLAY] [COST <weight>] [TIMEOUT <seconds>])
# One GoogleTest executable. DISPLAY labels its tests as needing an X server and makes each test case a ctest test;
# without it, each suite is one. TIMEOUT bounds each ctest test, in seconds (LUMI_TEST_TIMEOUT unless given).
# In the sanitized test tree the tests' own code is compiled unoptimised and without the undefined-behaviour checks,
# which the code under test keeps: optimising and checking the expanded test macros took most of that tree's build.
# AddressSanitizer stays, so the tests' own memory mistakes are still caught.
function(lumi_light_test_code target)
  if(LUMI_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# Registers a GoogleTest binary's suites as ctest tests when ctest runs, so a suite added or renamed needs no new
# configure; the given test properties go to each.
function(lumi_add_suite_tests name)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  set(properties "")
  foreach(value IN LISTS ARGN)
    string(APPEND properties " [==[${value}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${name}>\")
  if(NOT EXISTS \"${tests_file}\" OR NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR
     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake\")
    lumi_write_suite_tests(\"$<TARGET_FILE:${name}>\" \"${CMAKE_CURRENT_BINARY_DIR}\" \"${tests_file}\")
  endif()
  include(\"${tests_file}\")
  foreach(suite IN LISTS lumi_suites)
    set_tests_properties(\"\${suite}\" PROPERTIES${properties})
  endforeach()
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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
  # A run that skipped tests and failed none answers 77 (tests/support/RunTests.h).
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${LUMI_TEST_TIMEOUT})
  endif()
  set(properties SKIP_RETURN_CODE 77 TIMEOUT ${T_TIMEOUT})
  # Long tests start first when ctest has no timings of its own yet (a fresh tree), so none is left running alone.
  if(T_COST)
    list(APPEND properties COST ${T_COST})
  endif()
  if(T_DISPLAY)
    # One process a test, each with an X server to itself: ctest hands out the servers test.sh starts when given
    # its resource file, else ignores this. Listing a sanitized binary's tests took over the default 5 s on a
    # loaded machine, failing the whole run.
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS display RESOURCE_GROUPS displays:1 ${properties})
  else()
    # One process a suite: starting a sanitized binary, and its leak check at the end, took most of the time of
    # the tests that need no display when each test had a process of its own.
    lumi_add_suite_tests(${name} LABELS unit WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${properties})
  endif()
endfunction()
