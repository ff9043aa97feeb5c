# Runs validate (VALIDATE, a list), which must fail and write its replay
# script to REPLAY; then plays the script with the command its header gives
# (its second line, "# panel-host run ...", a line for a POSIX shell), with
# PANEL_HOST (a list: the program, after its launcher if any) for
# panel-host. Fails unless that run exits with 1 and its output matches
# EXPECT (a regular expression).
file(REMOVE ${REPLAY})
execute_process(COMMAND ${VALIDATE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "validate passed, but the case is a failure")
endif()
if(NOT EXISTS ${REPLAY})
  message(FATAL_ERROR "validate wrote no replay script to ${REPLAY}")
endif()
file(STRINGS ${REPLAY} header LIMIT_COUNT 2)
list(GET header 1 command)
if(NOT command MATCHES "^# panel-host (run .*)$")
  message(FATAL_ERROR "the replay's header gives no command that plays it: ${command}")
endif()
set(line "")
foreach(word IN LISTS PANEL_HOST)
  if(NOT word STREQUAL "")
    string(APPEND line "'${word}' ")
  endif()
endforeach()
execute_process(COMMAND sh -c "${line}${CMAKE_MATCH_1}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
message("${out}${err}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "the replay exited with ${status}, not 1")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the replay's output does not match: ${EXPECT}")
endif()
