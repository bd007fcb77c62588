# Registers a googletest program's suites with ctest, one test a suite
# (cmake/Runner.cmake, runner_test). ctest includes this file before it runs
# the tests of the program's folder: when the program is newer than the list
# written last time, the program is asked for its cases again
# (--gtest_list_tests), so suites added since the build was configured are
# run without any edit to the lists.
#
# Each suite runs as one process (--gtest_filter=<suite>.*): the sanitizer
# runtime's and the fixtures' start-up is paid once a suite rather than once
# a case. The cases of a suite therefore must not depend on one another's
# state; a failed case is named in the output ("[  FAILED  ] <suite>.<case>"),
# which ctest shows for every failed test with --output-on-failure. Suites
# run side by side, so each has its own save area (XDG_DATA_HOME): a game
# that remembers a login in one suite is not seen by another.
#
# Variables set by the caller: RUNNER_SUITES_PROGRAM (the test program),
# RUNNER_SUITES_FILE (the tests written), RUNNER_SUITES_PREFIX (the ctest
# name of each suite is <prefix><suite>), RUNNER_SUITES_DIR (working
# folder), RUNNER_SUITES_TMPDIR (the tests' scratch folder),
# RUNNER_SUITES_LABELS (one label, may be empty),
# RUNNER_SUITES_CONFIG (the file that sets these: a new one lists again).

function(_runner_suites_quote out text)
  set(guard "=")
  while(text MATCHES "]${guard}]")
    string(APPEND guard "=")
  endwhile()
  set(${out} "[${guard}[${text}]${guard}]" PARENT_SCOPE)
endfunction()

function(_runner_suites_write)
  execute_process(
    COMMAND "${RUNNER_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${RUNNER_SUITES_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${RUNNER_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${output}${errors}")
  endif()
  # A case's parameter text may hold list separators and brackets: only the
  # names before it are read.
  string(REPLACE ";" "," output "${output}")
  string(REPLACE "[" "(" output "${output}")
  string(REPLACE "]" ")" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ #]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR cases_${suite} "${cases_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(script "# Written by cmake/Suites.cmake from ${RUNNER_SUITES_PROGRAM} --gtest_list_tests.\n")
  _runner_suites_quote(program "${RUNNER_SUITES_PROGRAM}")
  _runner_suites_quote(folder "${RUNNER_SUITES_DIR}")
  foreach(suite IN LISTS suites)
    _runner_suites_quote(name "${RUNNER_SUITES_PREFIX}${suite}")
    _runner_suites_quote(filter "--gtest_filter=${suite}.*")
    string(APPEND script "add_test(${name} ${program} ${filter})\n")
    string(APPEND script "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${folder}"
      " ENVIRONMENT [[SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;TEST_TMPDIR=${RUNNER_SUITES_TMPDIR}"
      ";XDG_DATA_HOME=${RUNNER_SUITES_TMPDIR}/save/${RUNNER_SUITES_PREFIX}${suite}]]")
    if(RUNNER_SUITES_LABELS)
      string(APPEND script " LABELS ${RUNNER_SUITES_LABELS}")
    endif()
    # A suite whose every case is disabled runs none: shown as disabled, as
    # its cases were.
    if(suite MATCHES "^DISABLED_" OR cases_${suite} EQUAL 0)
      string(APPEND script " DISABLED TRUE")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${RUNNER_SUITES_FILE}" "${script}")
endfunction()

if(NOT EXISTS "${RUNNER_SUITES_PROGRAM}")
  add_test("${RUNNER_SUITES_PREFIX}NOT_BUILT" "${RUNNER_SUITES_PREFIX}NOT_BUILT")
else()
  if(NOT EXISTS "${RUNNER_SUITES_FILE}" OR
     NOT "${RUNNER_SUITES_FILE}" IS_NEWER_THAN "${RUNNER_SUITES_PROGRAM}" OR
     NOT "${RUNNER_SUITES_FILE}" IS_NEWER_THAN "${RUNNER_SUITES_CONFIG}" OR
     NOT "${RUNNER_SUITES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    _runner_suites_write()
  endif()
  file(MAKE_DIRECTORY "${RUNNER_SUITES_TMPDIR}")
  include("${RUNNER_SUITES_FILE}")
endif()
