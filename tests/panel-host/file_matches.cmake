# Fails unless the file FILE matches every regular expression in EXPECT (a
# list; each element one expression).
file(READ ${FILE} text)
message("${text}")
foreach(pattern IN LISTS EXPECT)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${FILE} does not match: ${pattern}")
  endif()
endforeach()
