// The exports of runtime_module.dll (runtime_module.cpp).
#pragma once

#if defined(RUNTIME_MODULE_BUILDING)
#define RUNTIME_MODULE_API __declspec(dllexport)
#else
#define RUNTIME_MODULE_API __declspec(dllimport)
#endif

// The sum of the values its two static objects computed when they were built
// (48 once both are).
extern "C" RUNTIME_MODULE_API int runtime_module_value();
// From here on, each of its static objects writes its number (1, then 7, in
// the order they were built) into the next element of `ends` when it is
// destroyed.
extern "C" RUNTIME_MODULE_API void runtime_module_watch_ends(int* ends);
