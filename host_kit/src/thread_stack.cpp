#include "kit/thread_stack.h"

#include <cstdint>

#if defined(_WIN32)
// GetCurrentThreadStackLimits is of Windows 8 and later.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vorn::kit {

namespace {

struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;  // just past its top
};

StackBounds thisThreadsStack() noexcept {
    StackBounds bounds;
#if defined(_WIN32)
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    bounds.low = low;
    bounds.high = high;
#else
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            bounds.low = reinterpret_cast<std::uintptr_t>(low);
            bounds.high = bounds.low + size;
        }
        pthread_attr_destroy(&attributes);
    }
#endif
    return bounds;
}

}  // namespace

bool onThisThreadsStack(const void* address) noexcept {
    // Learnt once a thread: the system reads the main thread's from its
    // memory map.
    thread_local const StackBounds stack = thisThreadsStack();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return at >= stack.low && at < stack.high;
}

}  // namespace vorn::kit
