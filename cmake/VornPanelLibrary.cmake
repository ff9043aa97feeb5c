# vorn_panel_library(NAME [AUTHOR "text"] SOURCES...)
#
# Builds the panel library NAME, as the host loads it by name: NAME.dll on
# Windows, NAME.so elsewhere (no "lib" prefix), from SOURCES, on the
# framework (it links vorn_framework, and with it the boundary and the string
# library). The library exports its factory, load_vorn_client_script, and
# nothing else, and carries the identification marker, whose author is
# AUTHOR (the project's, "Korvel project", when it is not given). A .rc
# source among SOURCES, the panel's version resource, is compiled for
# Windows only; it and the panel's sources may include
# "vorn_panel_identity.h", which defines VORN_PANEL_NAME and
# VORN_PANEL_AUTHOR as C string literals. The panel's own folder is on its
# include path.

# The files every panel library is built with, found beside this module so
# that a panel folder builds the same in the project and in a build of its
# own against the built project.
set(VORN_PANEL_MARKER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../framework/src/identification_marker.cpp)
set(VORN_PANEL_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/../boundary/src/panel_exports.def)
set(VORN_PANEL_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../boundary/src/panel_exports.map)
set(VORN_PANEL_DEFAULT_AUTHOR "Korvel project")

# Version resources are compiled wherever a Windows library is built.
if(WIN32)
  enable_language(RC)
endif()

function(vorn_panel_library target)
  cmake_parse_arguments(PARSE_ARGV 1 PANEL "" "AUTHOR" "")
  set(author "${VORN_PANEL_DEFAULT_AUTHOR}")
  if(DEFINED PANEL_AUTHOR)
    set(author "${PANEL_AUTHOR}")
  endif()
  # The author stands in a C string and in a version resource's string as it
  # is: printable characters, no double quote and no backslash.
  if(NOT author MATCHES "^[ -~]+$" OR author MATCHES "[\"\\]")
    message(FATAL_ERROR "vorn_panel_library(${target}): AUTHOR \"${author}\" must be printable "
                        "ASCII text without double quotes or backslashes")
  endif()
  set(sources)
  foreach(source IN LISTS PANEL_UNPARSED_ARGUMENTS)
    if(source MATCHES "\\.rc$" AND NOT WIN32)
      continue()
    endif()
    list(APPEND sources ${source})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "vorn_panel_library(${target}): no sources given")
  endif()

  add_library(${target} MODULE ${sources} ${VORN_PANEL_MARKER_SOURCE})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_compile_definitions(${target} PRIVATE VORN_BUILDING_PANEL)
  target_link_libraries(${target} PRIVATE vorn_framework vorn_boundary vorn_warnings)

  set(identity ${CMAKE_CURRENT_BINARY_DIR}/${target}-identity)
  set(identity_text
"// Written by vorn_panel_library() for the panel library ${target}. A guard
// rather than #pragma once, for every resource compiler.
#ifndef VORN_PANEL_IDENTITY_H
#define VORN_PANEL_IDENTITY_H
#define VORN_PANEL_NAME \"${target}\"
#define VORN_PANEL_AUTHOR \"${author}\"
#endif
")
  # Written only when it changes, so that a configure rebuilds nothing.
  set(identity_file ${identity}/vorn_panel_identity.h)
  set(written "")
  if(EXISTS ${identity_file})
    file(READ ${identity_file} written)
  endif()
  if(NOT written STREQUAL identity_text)
    file(WRITE ${identity_file} "${identity_text}")
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${identity})

  if(WIN32)
    target_sources(${target} PRIVATE ${VORN_PANEL_EXPORTS_DEF})
  else()
    target_link_options(${target} PRIVATE "LINKER:--version-script=${VORN_PANEL_EXPORTS_MAP}")
    # Every reference resolved at link time, except with Clang's sanitizers:
    # their runtime is linked into programs only, and the panel library finds
    # it in the program that loads it.
    if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VORN_PANEL_EXPORTS_MAP})
    set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  endif()
endfunction()
