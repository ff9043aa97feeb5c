# What every test of the project runs with: the launcher in front of each
# test program and the environment each test carries. Test programs on
# GoogleTest add cmake/VornTesting.cmake; the panel checks use this alone.

# A launcher put in front of every test program: wine for the Windows build,
# valgrind for the memory check.
set(VORN_TEST_LAUNCHER "" CACHE STRING "Command that runs each test program")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(vorn_test_launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(vorn_test_launcher ${VORN_TEST_LAUNCHER})
endif()

# What every test's environment holds (NAME=VALUE items), set by the
# configure preset: the sanitizers' options, the soak's length under
# valgrind. Each test carries it in its own properties, so that a plain
# ctest in the build folder runs the tests as the test preset does.
set(VORN_TEST_ENVIRONMENT "" CACHE STRING "NAME=VALUE items in the environment of every test")

# Gives test `name` the environment every test gets, and `extra` items.
function(vorn_test_environment name)
  set(environment ${VORN_TEST_ENVIRONMENT} ${ARGN})
  if(environment)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${environment})
  endif()
endfunction()

# How many times slower than a plain build the programs under test run, as
# the environment every test gets says (VORN_TEST_TIME_SCALE; 1 without it),
# rounded up to a whole number, into `variable`: a test that waits scales
# its waits by it, and ctest's limit for it, by which it goes above the
# test's own, scales too.
function(vorn_test_time_scale variable)
  set(scale 1)
  if("${VORN_TEST_ENVIRONMENT}" MATCHES "(^|;)VORN_TEST_TIME_SCALE=([0-9]+)(\\.[0-9]*)?(;|$)")
    set(scale ${CMAKE_MATCH_2})
    if("${CMAKE_MATCH_3}" MATCHES "[1-9]" OR scale LESS 1)
      math(EXPR scale "${scale} + 1")
    endif()
  endif()
  set(${variable} ${scale} PARENT_SCOPE)
endfunction()
