# GoogleTest, built from the Debian sources for whatever target this build
# is for (native, 32-bit or Windows), with the same flags as the code.
set(VORN_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VORN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

include(VornTestEnvironment)

# One test program, run by ctest as one test.
function(vorn_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main vorn_warnings)
  add_test(NAME ${name} COMMAND ${vorn_test_launcher} $<TARGET_FILE:${name}> --gtest_brief=1)
  vorn_test_environment(${name})
endfunction()
