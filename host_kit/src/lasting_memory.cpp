#include "kit/lasting_memory.h"

#include <mutex>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace vorn::kit {

namespace {

// The memory is taken from the system in pieces of this size, or of the
// size asked where that is larger, and handed out from the newest piece.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kMostAlignment = 64;

void* fromSystem(std::size_t size) {
#if defined(_WIN32)
    void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return memory;
#else
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
#endif
}

struct Pieces {
    std::mutex lock;
    char* next = nullptr;
    std::size_t left = 0;
};

Pieces& pieces() {
    // Never destroyed, for what is built there may be reached to the end.
    static Pieces* made = [] {
        void* memory = fromSystem(sizeof(Pieces));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return new (memory) Pieces;
    }();
    return *made;
}

// The bytes to skip at `at` for `alignment`.
std::size_t skipFor(const char* at, std::size_t alignment) {
    const std::size_t misaligned = reinterpret_cast<std::size_t>(at) % alignment;
    return misaligned == 0 ? 0 : alignment - misaligned;
}

}  // namespace

void* lastingBytes(std::size_t size, std::size_t alignment) {
    if (alignment == 0 || alignment > kMostAlignment || (alignment & (alignment - 1)) != 0) {
        throw std::bad_alloc();
    }
    Pieces& all = pieces();
    const std::lock_guard<std::mutex> lock(all.lock);
    if (all.next == nullptr || skipFor(all.next, alignment) + size > all.left) {
        // A new piece, whose start is aligned to a page; what was left of
        // the last one stays unused.
        const std::size_t bytes = size > kPieceBytes ? size : kPieceBytes;
        char* piece = static_cast<char*>(fromSystem(bytes));
        if (piece == nullptr) {
            throw std::bad_alloc();
        }
        all.next = piece;
        all.left = bytes;
    }
    const std::size_t skip = skipFor(all.next, alignment);
    char* bytes = all.next + skip;
    all.next = bytes + size;
    all.left -= skip + size;
    return bytes;
}

}  // namespace vorn::kit
