# Runs validate (VALIDATE, a list), which must fail and write its replay
# script to REPLAY; then plays the script with RUN (a list) and fails unless
# that run exits with 1 and its output matches EXPECT (a regular expression).
file(REMOVE ${REPLAY})
execute_process(COMMAND ${VALIDATE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "validate passed, but the case is a failure")
endif()
if(NOT EXISTS ${REPLAY})
  message(FATAL_ERROR "validate wrote no replay script to ${REPLAY}")
endif()
execute_process(COMMAND ${RUN} --script ${REPLAY} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
message("${out}${err}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "the replay exited with ${status}, not 1")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the replay's output does not match: ${EXPECT}")
endif()
