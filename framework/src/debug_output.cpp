#include "vorn/debug_output.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#endif

namespace vorn {

void writeDebugOutput(const char* text) noexcept {
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    // Standard error stands in for the Windows debug output.
    std::fputs(text, stderr);
    std::fflush(stderr);
#endif
}

}  // namespace vorn
