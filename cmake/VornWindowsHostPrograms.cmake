# The host programs of a build that has none of its own: the clang-cl build
# (cmake/toolchains/clang-cl-i686.cmake) makes modules of the Visual C++
# layout on the project's module runtime, too small a C++ runtime for
# panel-host or GoogleTest. Its checks run the programs of the MinGW build,
# VORN_WINDOWS_HOST_BUILD, which drive its modules through the host kit's
# view of the Visual C++ layout; that build comes first (scripts/test-all
# builds it before this one).
#
# Sets VORN_WINDOWS_HOST_PROGRAMS, the folder of those programs (empty when
# VORN_WINDOWS_HOST_BUILD is not set), and with them the panel checks
# (cmake/VornPanelChecks.cmake): VORN_PANEL_CHECKS, and a
# VORN_PANEL_HOST_COMMAND that runs that build's panel-host.exe under wine,
# asked for the Visual C++ layout, so that a panel library of any other
# layout fails its checks. Every test's environment finds the host's own
# vorn_string.dll where the build is made against it.
include(VornTestEnvironment)

set(VORN_WINDOWS_HOST_BUILD "" CACHE PATH
    "The MinGW build (windows-mingw-i686) whose programs drive this build's modules")
# Built against a host's own string library, a panel DLL finds that
# library's vorn_string.dll where the host keeps it, not beside itself.
set(VORN_HOST_STRING_RUNTIME_DIR "" CACHE PATH
    "The folder of the host's own vorn_string.dll, for the checks that run the panel DLLs")
if(VORN_HOST_STRING_LIBRARY)
  if(NOT EXISTS "${VORN_HOST_STRING_RUNTIME_DIR}/vorn_string.dll")
    message(FATAL_ERROR "VORN_HOST_STRING_RUNTIME_DIR must name the folder of the host's "
                        "vorn_string.dll")
  endif()
  set_target_properties(vorn_string PROPERTIES
    IMPORTED_LOCATION "${VORN_HOST_STRING_RUNTIME_DIR}/vorn_string.dll")
  # The loader looks there after the DLL's own folder.
  list(APPEND VORN_TEST_ENVIRONMENT "WINEPATH=${VORN_HOST_STRING_RUNTIME_DIR}")
endif()

set(VORN_WINDOWS_HOST_PROGRAMS "")
set(VORN_PANEL_CHECKS OFF)
if(NOT VORN_WINDOWS_HOST_BUILD)
  message(STATUS "VORN_WINDOWS_HOST_BUILD is not set: the checks through the MinGW build's "
                 "programs are left out")
  return()
endif()
set(VORN_WINDOWS_HOST_PROGRAMS ${VORN_WINDOWS_HOST_BUILD}/bin)
foreach(program panel-host.exe visual_cpp_view_test.exe Korvel.dll)
  if(NOT EXISTS ${VORN_WINDOWS_HOST_PROGRAMS}/${program})
    message(FATAL_ERROR "${VORN_WINDOWS_HOST_PROGRAMS}/${program} is missing: build the MinGW "
                        "build first (cmake --workflow --preset windows-mingw-i686)")
  endif()
endforeach()

include(VornPanelChecks)
set(VORN_PANEL_CHECKS ON)
set(VORN_PANEL_HOST_COMMAND ${vorn_test_launcher} ${VORN_WINDOWS_HOST_PROGRAMS}/panel-host.exe)
set(VORN_PANEL_HOST_OPTIONS --layout=msvc)
