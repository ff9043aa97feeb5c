# 32-bit Linux (g++-multilib): pointers of 4 bytes, as on the host, so the
# record layouts are compiled for real at the host's own offsets.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# The 32-bit program runs here directly.
set(CMAKE_CROSSCOMPILING_EMULATOR "")
