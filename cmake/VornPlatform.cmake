# What differs between the Linux build and the Windows build of the libraries.

# On Windows the DLLs must need nothing beyond Windows itself and
# vorn_string.dll: the MinGW runtime goes inside each module.
if(MINGW)
  add_link_options(-static-libgcc -static-libstdc++ -static)
endif()
