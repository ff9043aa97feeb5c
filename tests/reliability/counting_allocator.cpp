/*
 * Hands out every block from malloc or posix_memalign and keeps a running count of live blocks and
 * bytes. A request goes through takeOrThrow or takeOrNull, which ask failsNow whether to refuse it
 * before take touches the heap; give undoes what take added. FailureWindow and HostTurn hold no
 * counts of their own: they set flags in the one shared State, which has no lock. Windows must
 * therefore not overlap, since a new one restarts the count and the end of any one stops it.
 */
#include "counting_allocator.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <new>

namespace vorn::test::allocation {

namespace {

// The array sits inside State, so noting a caller allocates nothing and cannot come back into this
// code.
constexpr std::size_t kCallersKept = 4096;

// One thread: the panel runs on the host's thread, and so do these tests.
struct State {
    std::size_t liveBlocks = 0;
    std::size_t liveBytes = 0;
    bool counting = false;
    bool hostTurn = false;
    std::uint64_t counted = 0;
    std::uint64_t failAt = 0;
    bool failed = false;
    const void* failedCaller = nullptr;
    const void* callers[kCallersKept] = {};
};

State state;

// True when this allocation is the one to fail.
bool failsNow(const void* caller) noexcept {
    if (!state.counting || state.hostTurn) {
        return false;
    }
    // Requests past the first 4096 are still counted and can still fail; only their callers are
    // not kept.
    if (state.counted < kCallersKept) {
        state.callers[state.counted] = caller;
    }
    ++state.counted;
    // With failAt 3 the third request fails and the fourth succeeds; the failed one is caller(2).
    // The count is at least 1 here, so 0 never matches.
    if (state.counted != state.failAt) {
        return false;
    }
    state.failed = true;
    state.failedCaller = caller;
    return true;
}

void* take(std::size_t size, std::size_t alignment) noexcept {
    // operator new must return a real pointer even for zero bytes, while malloc(0) may give null.
    if (size == 0) {
        size = 1;
    }
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    if (block != nullptr) {
        ++state.liveBlocks;
        state.liveBytes += malloc_usable_size(block);
    }
    return block;
}

void give(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    --state.liveBlocks;
    // The size must be read before the block is freed. take added the same measure, so no size
    // needs storing.
    state.liveBytes -= malloc_usable_size(block);
    std::free(block);
}

void* takeOrThrow(std::size_t size, std::size_t alignment, const void* caller) {
    if (failsNow(caller)) {
        throw std::bad_alloc();
    }
    void* block = take(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* takeOrNull(std::size_t size, std::size_t alignment, const void* caller) noexcept {
    return failsNow(caller) ? nullptr : take(size, alignment);
}

}  // namespace

std::size_t liveBlocks() noexcept {
    return state.liveBlocks;
}

std::size_t liveBytes() noexcept {
    return state.liveBytes;
}

FailureWindow::FailureWindow(std::uint64_t failAt) noexcept {
    state.counting = true;
    state.hostTurn = false;
    state.counted = 0;
    state.failAt = failAt;
    state.failed = false;
    state.failedCaller = nullptr;
}

FailureWindow::~FailureWindow() {
    state.counting = false;
}

WindowResult FailureWindow::result() const noexcept {
    return WindowResult{state.counted, state.failed, state.failedCaller};
}

const void* FailureWindow::caller(std::uint64_t k) const noexcept {
    return k < kCallersKept ? state.callers[k] : nullptr;
}

// Keeping the earlier value lets turns nest: the end of an inner one leaves the outer in force.
HostTurn::HostTurn() noexcept : was_(state.hostTurn) {
    state.hostTurn = true;
}

HostTurn::~HostTurn() {
    state.hostTurn = was_;
}

std::string moduleOf(const void* code) {
    Dl_info info{};
    if (code == nullptr || dladdr(code, &info) == 0 || info.dli_fname == nullptr) {
        return "unknown";
    }
    const std::string path(info.dli_fname);
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace vorn::test::allocation

// The replaceable global allocation functions, every form; the caller's
// address tells which module asked.
static void* allocateOrThrow(std::size_t size, std::size_t alignment, const void* caller) {
    return vorn::test::allocation::takeOrThrow(size, alignment, caller);
}
static void* allocateOrNull(std::size_t size, std::size_t alignment, const void* caller) noexcept {
    return vorn::test::allocation::takeOrNull(size, alignment, caller);
}
static void deallocate(void* block) noexcept {
    vorn::test::allocation::give(block);
}

#include "kit/allocation_forms.inc"
