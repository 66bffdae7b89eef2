# Included by CTest when it starts, in the Windows build: each case of the
# black-box suite (built for this machine, run against xorfile.exe through
# Wine) becomes a CTest test of its own, so that one that does not run
# under Wine is shown as skipped, with its reason in the run's last step.
#
#   wine_cases(SUITE ENV...)    SUITE the host's command_test; ENV its
#                               environment, one NAME=VALUE each
function(wine_cases suite)
  execute_process(COMMAND ${suite} --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    # Not built yet, or broken: one test that fails and says so.
    add_test(black_box_suite_not_listed ${suite} --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*\\.)")
      set(case_suite ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  ([^ #]+)")
      set(name ${case_suite}${CMAKE_MATCH_1})
      add_test(${name} ${suite} --gtest_filter=${name})
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${ARGN}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
  endforeach()
endfunction()
