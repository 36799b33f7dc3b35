# Included by ctest (see glim_test): registers one ctest test per GoogleTest
# suite of a test program, named PROGRAM.SUITE, that runs the suite's tests
# in one process. Starting a test program costs far more than most of its
# tests (it loads some 160 shared libraries, and under the sanitizers their
# start and the leak check at exit), so a process per test would spend most
# of a test run starting and ending.
#
# Set by the caller: GLIM_TEST_PROGRAM (the executable), GLIM_TEST_NAME (its
# target name), GLIM_TEST_DIR (working folder), GLIM_TEST_ENVIRONMENT
# (VAR=VALUE list, may be empty), GLIM_TEST_RESULTS (folder of the results),
# GLIM_TEST_LIST (the file this writes) and GLIM_CMAKE_COMMAND (cmake).
# The suites are listed again whenever the program is newer than that file.
# Each suite leaves its results in <build>/test-results/PROGRAM.SUITE.xml,
# which scripts/count-tests.sh adds up.

if(NOT EXISTS "${GLIM_TEST_PROGRAM}")
  # Not built: one test, named after the program, that fails and says so.
  # Registering nothing would let a run pass without the program's tests.
  set(missing "test program ${GLIM_TEST_NAME} was not built: ${GLIM_TEST_PROGRAM} does not exist")
  add_test("${GLIM_TEST_NAME}" "${GLIM_CMAKE_COMMAND}" -E echo "${missing}")
  set_tests_properties("${GLIM_TEST_NAME}" PROPERTIES FAIL_REGULAR_EXPRESSION "was not built")
  return()
endif()
if(NOT EXISTS "${GLIM_TEST_LIST}" OR "${GLIM_TEST_PROGRAM}" IS_NEWER_THAN "${GLIM_TEST_LIST}")
  execute_process(COMMAND "${GLIM_TEST_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${GLIM_TEST_DIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GLIM_TEST_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(body "")
  foreach(line IN LISTS lines)
    # A suite is a line that does not start with a blank: "Suite." with,
    # for a typed suite, a comment after it.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(test "${GLIM_TEST_NAME}.${suite}")
      string(APPEND body "add_test([==[${test}]==] [==[${GLIM_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(REPLACE "/" "_" result "${test}")
      set(environment "GTEST_OUTPUT=xml:${GLIM_TEST_RESULTS}/${result}.xml")
      if(GLIM_TEST_ENVIRONMENT)
        list(APPEND environment "${GLIM_TEST_ENVIRONMENT}")
      endif()
      string(APPEND body "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${GLIM_TEST_DIR}]==]"
                         " ENVIRONMENT [==[${environment}]==])\n")
    endif()
  endforeach()
  file(WRITE "${GLIM_TEST_LIST}" "${body}")
endif()
include("${GLIM_TEST_LIST}")
