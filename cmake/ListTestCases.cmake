# Run after a test binary is built: writes the names of its GoogleTest cases (Suite.Case, with the
# instance and parameter parts of parameterised ones) into CASES_FILE as a CMake list, which the
# binary's CTest include file turns into one entry per case. Listing opens no socket, so the
# binary's namespace guard lets it run outside a lab.
#   cmake -D EXECUTABLE=... -D CASES_FILE=... -P ListTestCases.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          ${EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

set(cases)
set(suite)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "Suite.  # TypeParam = ..." and "  Case  # GetParam() = ...": the comment is not part of the name.
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT name MATCHES "^DISABLED_")
      list(APPEND cases "${suite}${name}")
    endif()
  elseif(line MATCHES "^([^ ]+[.])$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(content "set(KORVANE_CASES [==[${cases}]==])\n")
if(EXISTS "${CASES_FILE}")
  file(READ "${CASES_FILE}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${CASES_FILE}" "${content}")
