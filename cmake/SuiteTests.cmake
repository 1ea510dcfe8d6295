# Run by ctest before the tests (see lumi_add_test): lists a GoogleTest binary's tests and writes one ctest test a
# suite, each running its suite's tests in one process.
function(lumi_write_suite_tests exe workdir tests_file)
  execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${workdir}" TIMEOUT 120
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${listing}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "set(lumi_suites)\n")
  foreach(line IN LISTS lines)
    # A suite's line starts at the margin and ends its name with a dot; its tests' lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script "add_test([==[${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
                           "list(APPEND lumi_suites [==[${suite}]==])\n")
    endif()
  endforeach()
  file(WRITE "${tests_file}" "${script}")
endfunction()
