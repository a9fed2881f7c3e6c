# Run after brume_tests is built: lists its suites and writes one CTest test per suite
# that runs the whole suite in one process ("Suite.*"), leaving out the suites named in
# PER_TEST (which CTest runs one test per process). Variables: EXE, OUT, WORKDIR,
# PER_TEST (suite names joined by ".*:"), TIMEOUT, ENV (NAME=value settings joined by "|").
cmake_minimum_required(VERSION 3.16)
string(REPLACE ".*:" ";" PER_TEST "${PER_TEST}")
string(REPLACE "|" ";" ENV "${ENV}")
execute_process(COMMAND "${EXE}" --gtest_list_tests WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite line is "Name." or "Name.  # TypeParam = ..."; test lines are indented.
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST PER_TEST)
      string(APPEND script
        "add_test([=[${suite}.*]=] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([=[${suite}.*]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
        " TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENV}]==])\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
