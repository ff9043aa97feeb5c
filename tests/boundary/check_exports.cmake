# Fails unless LIBRARY's dynamic symbol table defines exactly one symbol,
# load_vorn_client_script.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "load_vorn_client_script")
  message(FATAL_ERROR "${LIBRARY} exports [${names}], not only load_vorn_client_script")
endif()
message(STATUS "exports: ${names}")
