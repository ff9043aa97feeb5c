// The entry point of every DLL of the build, which the loader calls when the
// DLL comes into a process and when it leaves it: the static objects are
// built first and destroyed last. A DLL of this project runs no logic of its
// own there.
#include <windows.h>

#include "startup.h"

// The load-configuration table (load_config.cpp) goes into every module
// with its entry point.
#pragma comment(linker, "/include:__load_config_used")

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE /*module*/, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        vorn::module_runtime::runInitialisers();
    } else if (reason == DLL_PROCESS_DETACH) {
        vorn::module_runtime::runExitFunctions();
    }
    return TRUE;
}
