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
