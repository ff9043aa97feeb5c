// What the entry point of a module runs before and after the module's own
// code: the initialisers of its static objects, and the functions they
// registered to run at the end (their destructors among them).
#pragma once

namespace vorn::module_runtime {

// Runs the C++ initialisers of this module, in the order of the linker's
// table.
void runInitialisers() noexcept;

// Runs the functions registered with atexit in this module, the last
// registered first, each once.
void runExitFunctions() noexcept;

}  // namespace vorn::module_runtime
