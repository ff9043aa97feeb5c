/*
 * Holds one 64-bit value in a page that the operating system keeps read-only. set() opens the
 * page, stores the value and closes it again, while get() is a plain load. If no page could be
 * had, page_ stays null and both use fallback_ instead.
 */
#include "process/sealed_number.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

std::size_t pageSize() noexcept {
#if defined(_WIN32)
    static const std::size_t size = [] {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        return static_cast<std::size_t>(system.dwPageSize);
    }();
#else
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    return size;
}

// Fresh pages are zero-filled on either system, so get() gives 0 before the first set().
void* newPage() noexcept {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, pageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
#else
    void* page = mmap(nullptr, pageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, but the class tests for null.
    return page == MAP_FAILED ? nullptr : page;
#endif
}

void allowWrites(volatile std::uint64_t* page, bool writable) noexcept {
    void* start = const_cast<std::uint64_t*>(page);
#if defined(_WIN32)
    DWORD before = 0;
    VirtualProtect(start, pageSize(), writable ? PAGE_READWRITE : PAGE_READONLY, &before);
#else
    mprotect(start, pageSize(), writable ? PROT_READ | PROT_WRITE : PROT_READ);
#endif
}

}  // namespace

SealedNumber::SealedNumber() noexcept : page_(static_cast<volatile std::uint64_t*>(newPage())) {}

SealedNumber::~SealedNumber() {
    if (page_ != nullptr) {
        void* start = const_cast<std::uint64_t*>(page_);
#if defined(_WIN32)
        // MEM_RELEASE requires a size of 0 and frees the whole reservation.
        VirtualFree(start, 0, MEM_RELEASE);
#else
        munmap(start, pageSize());
#endif
    }
}

void SealedNumber::set(std::uint64_t value) noexcept {
    if (page_ == nullptr) {
        fallback_ = value;
        return;
    }
    allowWrites(page_, true);
    *page_ = value;
    allowWrites(page_, false);
}

std::uint64_t SealedNumber::get() const noexcept {
    return page_ != nullptr ? *page_ : fallback_;
}

}  // namespace vorn::panelhost
