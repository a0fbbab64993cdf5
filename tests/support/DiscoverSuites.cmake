# Run after a test program is linked (cmake -P): lists its tests with --gtest_list_tests
# and writes the CTest entries for them to CTEST_FILE.
#
# An in-process program gets one entry per test suite: one process then runs the whole
# suite, so a suite's fixture is built once and the program's start (the sanitizer
# runtime, the GL driver) is paid once per suite instead of once per test. Suites named
# in PER_TEST (regular expressions matched against the suite's name), whose tests each
# start processes or simulators of their own, keep one entry per test, which lets ctest
# spread them over the cores.
#
# Each entry is labelled "threaded" when its suite is in THREADED_SUITES (the list in
# tests/ThreadedSuites.cmake), "unit" otherwise, or LABEL when that is given; and with
# the program's name, so that `ctest -L '^test_media$'` runs one program's entries. With THREADED_ONLY (the TSan tree) only
# the threaded entries are written. A suite in THREADED_SUITES that the program does not
# hold is no error (another program holds it); a program built as threaded that holds
# none of them is, as it would be built under TSan for nothing.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_EXECUTOR (a list, may be empty), CTEST_FILE,
# PROGRAM (the program's target name, for the messages), TEST_PREFIX, PER_TEST,
# THREADED_FILE (the file that sets VW_THREADED_SUITES), THREADED_ONLY, THREADED_PROGRAM, LABEL,
# COST, TIMEOUT, ENVIRONMENT, DISCOVERY_TIMEOUT.
cmake_minimum_required(VERSION 3.25)

include(${THREADED_FILE})

execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines (with "  # TypeParam = ..." for typed suites), then one
# "  Test" line per test (with "  # GetParam() = ..." for parameterised ones). Names hold
# no brackets, semicolons or spaces (gtest allows only identifiers, '/' and digits).
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite} "")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$" AND suite)
    list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The suite's name without its instantiation prefix ("ViewSizes/WallLayoutTest") or type
# index ("Typed/0"), as tests/ThreadedSuites.cmake names it.
function(bare_suite_name suite out)
  string(REGEX REPLACE "^[A-Za-z0-9_]+/" "" bare "${suite}")
  string(REGEX REPLACE "/[0-9]+$" "" bare "${bare}")
  set(${out} "${bare}" PARENT_SCOPE)
endfunction()

# A run whose every test was skipped (no offscreen GL, no Xvfb) ends with 77
# (tests/support/TestMain.cpp): ctest shows it as skipped, never as passed.
set(all_skipped_code 77)

set(script "")
set(threaded_count 0)
foreach(suite IN LISTS suites)
  bare_suite_name("${suite}" bare)
  set(label unit)
  if(LABEL)
    set(label "${LABEL}")
  elseif(bare IN_LIST VW_THREADED_SUITES)
    set(label threaded)
    math(EXPR threaded_count "${threaded_count} + 1")
  elseif(THREADED_ONLY)
    continue()
  endif()
  set(per_test FALSE)
  foreach(pattern IN LISTS PER_TEST)
    if(bare MATCHES "${pattern}")
      set(per_test TRUE)
    endif()
  endforeach()
  if(per_test)
    set(entries "")
    foreach(test IN LISTS tests_of_${suite})
      list(APPEND entries "${suite}.${test}")
    endforeach()
  else()
    set(entries "${suite}")
  endif()
  list(LENGTH tests_of_${suite} suite_size)
  foreach(entry IN LISTS entries)
    if(per_test)
      set(filter "${entry}")
      set(weight 1)
    else()
      set(filter "${entry}.*")
      set(weight ${suite_size})
    endif()
    # COST is the program's per-test weight: a suite of many tests starts before a
    # single test of the same program on a fresh tree (ctest's own timings replace it
    # after the first run).
    math(EXPR cost "${COST} * ${weight}")
    set(name "${TEST_PREFIX}${entry}")
    string(APPEND script "add_test([==[${name}]==]")
    foreach(word IN LISTS TEST_EXECUTOR)
      string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script " [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${label};${PROGRAM}]==] COST ${cost}"
      " TIMEOUT ${TIMEOUT} SKIP_RETURN_CODE ${all_skipped_code} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endforeach()
endforeach()

if(THREADED_PROGRAM AND threaded_count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} is built as a threaded program but holds none of the suites in "
    "tests/ThreadedSuites.cmake: list its threaded suites there, or build it as a unit program")
endif()
if(NOT THREADED_PROGRAM AND threaded_count GREATER 0)
  message(FATAL_ERROR "${PROGRAM} holds suites that tests/ThreadedSuites.cmake lists as threaded, "
    "but is not built under TSan: give it THREADED")
endif()

file(WRITE "${CTEST_FILE}" "${script}")
