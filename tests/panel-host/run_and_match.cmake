# Runs COMMAND (a list) and fails unless its exit code is EXIT ("nonzero" for
# any but 0) and its output matches every regular expression in EXPECT (a
# list; each element one expression).
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(output "${out}${err}")
message("${output}")
if(EXIT STREQUAL "nonzero")
  if(status EQUAL 0)
    message(FATAL_ERROR "expected a failure, but the command succeeded")
  endif()
elseif(NOT status STREQUAL "${EXIT}")
  message(FATAL_ERROR "expected exit code ${EXIT}, got ${status}")
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the output does not match: ${pattern}")
  endif()
endforeach()
