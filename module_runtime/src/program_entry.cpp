// The entry point of a console program of the build (the check programs):
// the command line from msvcrt.dll, the static objects built, main, the exit
// functions, and msvcrt.dll's exit, which flushes the program's output.
#include <cstdlib>

#include "startup.h"

#pragma comment(linker, "/include:__load_config_used")

extern "C" {
// msvcrt.dll's parsing of the command line; the last argument points to its
// start-up settings, of which the first is the new-handler mode.
int __cdecl __getmainargs(int* argc, char*** argv, char*** environment, int expandWildcards,
                          int* settings);
int __cdecl main(int argc, char** argv);
}

extern "C" void __cdecl mainCRTStartup() {
    int argc = 0;
    char** argv = nullptr;
    char** environment = nullptr;
    int settings = 0;
    if (__getmainargs(&argc, &argv, &environment, 0, &settings) != 0) {
        std::exit(255);
    }
    vorn::module_runtime::runInitialisers();
    const int code = main(argc, argv);
    vorn::module_runtime::runExitFunctions();
    std::exit(code);
}
