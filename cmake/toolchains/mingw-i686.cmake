# 32-bit Windows (Debian's MinGW-w64 i686, g++-mingw-w64-i686): Korvel.dll
# and vorn_string.dll as the host loads them, and the test programs, which
# ctest runs through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The posix thread variant throughout; its thread library is linked
# statically with the rest of the runtime (cmake/VornPlatform.cmake), so no
# module needs a MinGW DLL beside it.
set(VORN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VORN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs run here through wine, in a prefix of their own inside
# the build tree. On a Windows machine they run as they are.
if(NOT CMAKE_HOST_WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run
                                    --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
