# GoogleTest, built from the Debian sources for whatever target this build
# is for (native, 32-bit or Windows), with the same flags as the code.
set(VORN_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VORN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A launcher put in front of every test program: wine for the Windows build,
# valgrind for the memory check.
set(VORN_TEST_LAUNCHER "" CACHE STRING "Command that runs each test program")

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

# One test program, run by ctest as one test.
function(vorn_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main vorn_warnings)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  else()
    set(launcher ${VORN_TEST_LAUNCHER})
  endif()
  add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}> --gtest_brief=1)
  vorn_test_environment(${name})
endfunction()
