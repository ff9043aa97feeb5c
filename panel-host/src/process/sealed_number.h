// A number kept in a page of memory of its own, read-only but while it is
// written, so that nothing a panel writes where it must not (a stack buffer
// it overruns, a pointer gone wild) can change it. What a child tells its
// parent as it dies (the event it was in) is read from here.
#pragma once

#include <cstdint>

namespace vorn::panelhost {

class SealedNumber {
  public:
    SealedNumber() noexcept;
    ~SealedNumber();
    SealedNumber(const SealedNumber&) = delete;
    SealedNumber& operator=(const SealedNumber&) = delete;

    void set(std::uint64_t value) noexcept;
    // Safe to call as the process dies, and from any thread.
    std::uint64_t get() const noexcept;

  private:
    // The page; where none could be had, a number of this object's own.
    volatile std::uint64_t* page_ = nullptr;
    std::uint64_t fallback_ = 0;
};

}  // namespace vorn::panelhost
