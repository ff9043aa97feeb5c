// The program's own global allocation functions, every form of operator new
// and operator delete (kit/allocation_forms.inc), on malloc and free. Each
// tells the allocation accounting of the block, which keeps those the panel
// allocates.
#include <cstdlib>
#include <new>

#include "kit/panel_allocations.h"

namespace {

using vorn::kit::allocations::noteAllocated;
using vorn::kit::allocations::noteFreed;

void* take(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) {
        size = 1;
    }
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        return nullptr;
    }
    if (block != nullptr) {
        noteAllocated(block, size);
    }
    return block;
}

void* takeOrThrow(std::size_t size, std::size_t alignment) {
    void* block = take(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void give(void* block) noexcept {
    if (block != nullptr) {
        noteFreed(block);
        std::free(block);
    }
}

[[maybe_unused]] const bool announced = (vorn::kit::allocations::announceCounting(), true);

}  // namespace

static void* allocateOrThrow(std::size_t size, std::size_t alignment, const void* /*caller*/) {
    return takeOrThrow(size, alignment);
}
static void* allocateOrNull(std::size_t size, std::size_t alignment,
                            const void* /*caller*/) noexcept {
    return take(size, alignment);
}
static void deallocate(void* block) noexcept {
    give(block);
}

#include "kit/allocation_forms.inc"
