// The initialisers of a module's static objects and its exit functions.
//
// The compiler puts a pointer to each initialiser in a section .CRT$XCU; the
// linker merges the sections .CRT$XC* in the order of their names, so the
// markers in .CRT$XCA and .CRT$XCZ stand before the first and after the last.
// An initialiser registers the destructor of its object with atexit; in a
// DLL that must run when the DLL leaves the process, not when the process
// ends (by then the DLL's code is gone), so each module keeps its own list.
//
// This file includes no C library header: it defines atexit, which those
// declare as msvcrt.dll's.
#include <cstddef>

#include "startup.h"

extern "C" {
void* __cdecl realloc(void* block, std::size_t size);
void __cdecl free(void* block);
}

namespace {

using Initialiser = void(__cdecl*)();
using ExitFunction = void(__cdecl*)();

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const Initialiser firstInitialiser[1] = {nullptr};
__declspec(allocate(".CRT$XCZ")) const Initialiser lastInitialiser[1] = {nullptr};

// The registered exit functions, in the order of registration.
ExitFunction* exitFunctions = nullptr;
std::size_t exitFunctionCount = 0;
std::size_t exitFunctionRoom = 0;

}  // namespace

// Registers `function` to run when the module ends. 0 when it is
// registered; non-zero, with nothing registered, when there is no memory.
extern "C" int __cdecl atexit(ExitFunction function) {
    if (exitFunctionCount == exitFunctionRoom) {
        const std::size_t room = exitFunctionRoom == 0 ? 8 : 2 * exitFunctionRoom;
        void* grown = realloc(exitFunctions, room * sizeof(ExitFunction));
        if (grown == nullptr) {
            return -1;
        }
        exitFunctions = static_cast<ExitFunction*>(grown);
        exitFunctionRoom = room;
    }
    exitFunctions[exitFunctionCount++] = function;
    return 0;
}

namespace vorn::module_runtime {

void runInitialisers() noexcept {
    // The linker may pad between the pieces of the table with nulls.
    for (const Initialiser* entry = firstInitialiser + 1; entry < lastInitialiser; ++entry) {
        if (*entry != nullptr) {
            (*entry)();
        }
    }
}

void runExitFunctions() noexcept {
    // A function may register another; it runs too, before the earlier ones.
    while (exitFunctionCount > 0) {
        const ExitFunction function = exitFunctions[--exitFunctionCount];
        function();
    }
    free(exitFunctions);
    exitFunctions = nullptr;
    exitFunctionRoom = 0;
}

}  // namespace vorn::module_runtime
