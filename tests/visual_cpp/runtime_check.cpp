// The module runtime of the clang-cl build: the static objects of a program
// and of a DLL built before their code runs, and those of a DLL destroyed
// when it leaves the process, the last built first.
#include <windows.h>

#include "check.h"
#include "runtime_module.h"

namespace {

int computed() {
    static volatile int value = 42;
    return value;
}

// Built at run time, before main.
const int programValue = computed();

}  // namespace

int main() {
    VORN_CHECK_NUMBER(programValue, 42);

    const HMODULE module = LoadLibraryA("runtime_module.dll");
    VORN_CHECK(module != nullptr);
    if (module == nullptr) {
        return vorn::check::finish("runtime_check");
    }
    using Value = int(__cdecl*)();
    using Watch = void(__cdecl*)(int*);
    const auto value = reinterpret_cast<Value>(
        reinterpret_cast<void*>(GetProcAddress(module, "runtime_module_value")));
    const auto watch = reinterpret_cast<Watch>(
        reinterpret_cast<void*>(GetProcAddress(module, "runtime_module_watch_ends")));
    VORN_CHECK(value != nullptr && watch != nullptr);
    int ends[2] = {0, 0};
    if (value != nullptr && watch != nullptr) {
        VORN_CHECK_NUMBER(value(), 48);
        watch(ends);
    }
    FreeLibrary(module);
    VORN_CHECK_NUMBER(ends[0], 7);
    VORN_CHECK_NUMBER(ends[1], 1);
    return vorn::check::finish("runtime_check");
}
