// The program's own allocation functions: the C allocation functions
// (malloc, calloc, realloc, reallocarray, free, strdup, strndup and the
// aligned forms) and every form of operator new and operator delete
// (kit/allocation_forms.inc). Each tells the allocation accounting of the
// block, which keeps those the panel allocates.
//
// Beneath them lies the allocator the program would have had without them:
// a sanitizer's, where one is linked in (its interceptors), else the C
// library's own (its __libc_ entry points, where a memory checker such as
// valgrind's, which replaces the C library's, finds them too). Every block
// is taken from it and given back to it, so that the blocks the sanitizer
// makes itself (realpath's, say) are freed where they came from.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <unistd.h>

#include "kit/panel_allocations.h"

extern "C" {
void* __interceptor_malloc(std::size_t size) __attribute__((weak));
void* __interceptor_calloc(std::size_t count, std::size_t size) __attribute__((weak));
void* __interceptor_realloc(void* block, std::size_t size) __attribute__((weak));
void* __interceptor_memalign(std::size_t alignment, std::size_t size) __attribute__((weak));
void __interceptor_free(void* block) __attribute__((weak));
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

using vorn::kit::allocations::noteAllocated;
using vorn::kit::allocations::noteFreed;

void* beneathMalloc(std::size_t size) {
    return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}
void* beneathCalloc(std::size_t count, std::size_t size) {
    return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size)
                                           : __libc_calloc(count, size);
}
void* beneathRealloc(void* block, std::size_t size) {
    return __interceptor_realloc != nullptr ? __interceptor_realloc(block, size)
                                            : __libc_realloc(block, size);
}
void* beneathMemalign(std::size_t alignment, std::size_t size) {
    return __interceptor_memalign != nullptr ? __interceptor_memalign(alignment, size)
                                             : __libc_memalign(alignment, size);
}
void beneathFree(void* block) {
    if (__interceptor_free != nullptr) {
        __interceptor_free(block);
    } else {
        __libc_free(block);
    }
}

// A block of `size` bytes from the allocator beneath, told to the accounting.
void* taken(void* block, std::size_t size) noexcept {
    if (block != nullptr) {
        noteAllocated(block, size);
    }
    return block;
}

void* take(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) {
        size = 1;
    }
    return taken(alignment <= alignof(std::max_align_t) ? beneathMalloc(size)
                                                        : beneathMemalign(alignment, size),
                 size);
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
        beneathFree(block);
    }
}

bool powerOfTwo(std::size_t value) noexcept {
    return value != 0 && (value & (value - 1)) == 0;
}

[[maybe_unused]] const bool announced =
    (vorn::kit::allocations::announceCounting({beneathCalloc, beneathFree}), true);

}  // namespace

// Visible outside the program, as the panel library binds to them.
#define VORN_ALLOCATION_FUNCTION __attribute__((visibility("default")))

extern "C" {

VORN_ALLOCATION_FUNCTION void* malloc(std::size_t size) noexcept {
    return taken(beneathMalloc(size), size);
}

VORN_ALLOCATION_FUNCTION void* calloc(std::size_t count, std::size_t size) noexcept {
    // The allocator beneath refuses a product that overflows.
    return taken(beneathCalloc(count, size), count * size);
}

VORN_ALLOCATION_FUNCTION void* realloc(void* block, std::size_t size) noexcept {
    void* moved = beneathRealloc(block, size);
    if (block != nullptr && (moved != nullptr || size == 0)) {
        noteFreed(block);
    }
    return taken(moved, size);
}

VORN_ALLOCATION_FUNCTION void* reallocarray(void* block, std::size_t count,
                                            std::size_t size) noexcept {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, count * size);
}

VORN_ALLOCATION_FUNCTION void free(void* block) noexcept {
    give(block);
}

VORN_ALLOCATION_FUNCTION void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return taken(beneathMemalign(alignment, size), size);
}

VORN_ALLOCATION_FUNCTION void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (!powerOfTwo(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return memalign(alignment, size);
}

VORN_ALLOCATION_FUNCTION int posix_memalign(void** result, std::size_t alignment,
                                            std::size_t size) noexcept {
    if (!powerOfTwo(alignment) || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

VORN_ALLOCATION_FUNCTION void* valloc(std::size_t size) noexcept {
    return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

VORN_ALLOCATION_FUNCTION void* pvalloc(std::size_t size) noexcept {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - page) {
        errno = ENOMEM;
        return nullptr;
    }
    return memalign(page, size == 0 ? page : (size + page - 1) / page * page);
}

VORN_ALLOCATION_FUNCTION char* strdup(const char* text) noexcept {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

VORN_ALLOCATION_FUNCTION char* strndup(const char* text, std::size_t most) noexcept {
    const std::size_t length = strnlen(text, most);
    auto* copy = static_cast<char*>(malloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

}  // extern "C"

#undef VORN_ALLOCATION_FUNCTION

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
