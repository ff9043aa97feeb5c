# What differs between the Linux build and the Windows build of the libraries.

# On Windows the DLLs must need nothing beyond Windows itself and
# vorn_string.dll: the MinGW runtime goes inside each module.
if(MINGW)
  add_link_options(-static-libgcc -static-libstdc++ -static)
endif()

# A panel library's file is Korvel.so / Korvel.dll, without the "lib"
# prefix, as the host loads it by that name. It exports its factory and
# nothing else.
function(vorn_panel_library target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_compile_definitions(${target} PRIVATE VORN_BUILDING_PANEL)
  target_link_libraries(${target} PRIVATE vorn_boundary vorn_warnings)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/boundary/src/panel_exports.def)
  else()
    set(map ${CMAKE_SOURCE_DIR}/boundary/src/panel_exports.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    # Every reference resolved at link time, except with Clang's sanitizers:
    # their runtime is linked into programs only, and the panel library finds
    # it in the program that loads it.
    if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  endif()
endfunction()
