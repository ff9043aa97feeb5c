# panel-host links no TLS library and no compression library: neither the
# libraries it needs nor those they need in turn (as the loader finds them,
# ldd) are libssl, libcrypto, libz or libbrotli. serve speaks plain HTTP on
# loopback and compresses nothing.
#   cmake -DLDD=ldd -DPROGRAM=panel-host -P links_no_tls.cmake
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE needed ERROR_VARIABLE problem
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${LDD} ${PROGRAM} failed (${code}): ${problem}")
endif()
message(STATUS "${PROGRAM} needs:\n${needed}")
foreach(library libssl libcrypto libz libbrotli)
  string(REGEX MATCH "(^|[\t /])${library}[.a-z]*\\.so[^ \t\n]*" found "${needed}")
  if(found)
    string(STRIP "${found}" found)
    message(FATAL_ERROR "${PROGRAM} needs ${found}")
  endif()
endforeach()
