// Replacements of the global allocation functions that count every
// allocation, each form of them from kit/allocation_forms.inc. The
// benchmarks run on one thread, so a plain counter is enough, and it keeps
// the count from costing more than an increment.
#include "allocation_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::uint64_t allocations = 0;

}  // namespace

namespace vorn::bench {

std::uint64_t allocationCount() noexcept {
    return allocations;
}

}  // namespace vorn::bench

void* allocateOrNull(std::size_t size, std::size_t alignment, const void*) noexcept {
    size = size == 0 ? 1 : size;
    void* block =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block != nullptr) {
        ++allocations;
    }
    return block;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment, const void* caller) {
    void* block = allocateOrNull(size, alignment, caller);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void deallocate(void* block) noexcept {
    std::free(block);
}

#include "kit/allocation_forms.inc"
