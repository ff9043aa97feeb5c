# 32-bit Windows with the Visual C++ object layout, names and calls, built
# here with Debian's clang-cl (target i686-pc-windows-msvc) and lld-link:
# Korvel.dll and vorn_string.dll as a host built with Visual C++ loads them.
#
# No Visual C++ headers or libraries are used. The C and Windows headers are
# wine's (libwine-dev:i386), the C++ standard headers MinGW-w64's libstdc++
# of the win32 thread variant (g++-mingw-w64-i686-win32), of which the
# modules use only what lives in headers. The import libraries of msvcrt.dll,
# kernel32.dll and version.dll are made from the lists of the names the
# modules import, and what Visual C++ would link into each module is the
# project's own small runtime (module_runtime/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VORN_CLANG_CL_TARGET i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET ${VORN_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VORN_CLANG_CL_TARGET})
set(CMAKE_LINKER lld-link)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_AR llvm-lib-14)
set(VORN_DLLTOOL llvm-dlltool-14)
# The manifest step of CMake's Visual C++ link rules needs mt.exe; the
# modules carry no manifest.
set(CMAKE_MT "" CACHE FILEPATH "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/manifest:no")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "/manifest:no")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "/manifest:no")

# The project's module runtime takes the place of the Visual C++ runtime
# libraries: the top-level CMakeLists.txt links it into every module.
set(VORN_MODULE_RUNTIME ON)
# No default library: everything a module needs is named.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every module")
# Nothing links before the module runtime is built, so CMake's checks of the
# compiler stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " /nodefaultlib /safeseh")
endforeach()

set(VORN_LIBSTDCXX_INCLUDE_DIR /usr/lib/gcc/i686-w64-mingw32/12-win32/include/c++
    CACHE PATH "The C++ standard headers (MinGW-w64's libstdc++, win32 thread variant)")
set(VORN_WINE_INCLUDE_DIR /usr/include/wine/wine
    CACHE PATH "wine's headers, with the folders msvcrt and windows")
get_filename_component(shims ${CMAKE_CURRENT_LIST_DIR}/../../module_runtime/shims ABSOLUTE)
# System folders (-imsvc), in this order: libstdc++'s headers come before the
# C headers they wrap, and the shims sit between the two so that each
# completes wine's header before libstdc++ names what it lacks.
set(system_folders
  ${VORN_LIBSTDCXX_INCLUDE_DIR}
  ${VORN_LIBSTDCXX_INCLUDE_DIR}/i686-w64-mingw32
  ${VORN_LIBSTDCXX_INCLUDE_DIR}/backward
  ${shims}
  ${VORN_WINE_INCLUDE_DIR}/msvcrt
  ${VORN_WINE_INCLUDE_DIR}/windows)
set(flags "")
foreach(folder IN LISTS system_folders)
  string(APPEND flags " -imsvc ${folder}")
endforeach()
# _MSVCR_VER=0: the C library is msvcrt.dll (printf and the rest come from
# there, not from the UCRT).
string(APPEND flags " /D_MSVCR_VER=0 /FI${shims}/prelude.h /GS-")
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
set(CMAKE_RC_FLAGS_INIT "/I ${VORN_WINE_INCLUDE_DIR}/windows")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs run here through wine, as in the MinGW build.
if(NOT CMAKE_HOST_WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run
                                    --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
