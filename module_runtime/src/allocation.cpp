// The global allocation functions of a module, on msvcrt.dll's malloc and
// free. msvcrt.dll's own operator new gives null when memory runs out, where
// C++ throws std::bad_alloc; Visual C++ links forms that throw into each
// module, and these are the project's. Every block a module allocates it
// also frees, so its blocks never meet another module's allocator.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// A block of `size` bytes, or null; never null for a size of 0 that could be
// had, as each allocation is a distinct object.
void* take(std::size_t size) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* takeOrThrow(std::size_t size) {
    void* block = take(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    return takeOrThrow(size);
}
void* operator new[](std::size_t size) {
    return takeOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return take(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
