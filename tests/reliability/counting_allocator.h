// The program's own global allocation functions (every form of operator new
// and operator delete), built on malloc and free. The unmodified string
// library and panel library bind to them as well, so they see every
// allocation the libraries make, and can make one of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::test::allocation {

// Blocks allocated and not yet freed, by the whole program.
std::size_t liveBlocks() noexcept;
std::size_t liveBytes() noexcept;

// What a window saw of the allocations made inside it.
struct WindowResult {
    std::uint64_t counted;     // allocations made in the window, outside host turns
    bool failed;               // the chosen allocation came and was failed
    const void* failedCaller;  // the code that asked for it
};

// Counts the allocations made until the window ends; the failAt-th of them
// fails (a throwing form throws std::bad_alloc, a nothrow form gives null).
// failAt 0 fails none.
class FailureWindow {
  public:
    explicit FailureWindow(std::uint64_t failAt) noexcept;
    ~FailureWindow();
    FailureWindow(const FailureWindow&) = delete;
    FailureWindow& operator=(const FailureWindow&) = delete;

    WindowResult result() const noexcept;
    // The code that asked for the k-th allocation counted (from 0), for the
    // first few thousand.
    const void* caller(std::uint64_t k) const noexcept;
};

// While it lives, allocations are neither counted nor failed: the host's own
// work inside a window is not the library's.
class HostTurn {
  public:
    HostTurn() noexcept;
    ~HostTurn();
    HostTurn(const HostTurn&) = delete;
    HostTurn& operator=(const HostTurn&) = delete;

  private:
    bool was_;
};

// The file name (without folder) of the module that holds `code`.
std::string moduleOf(const void* code);

}  // namespace vorn::test::allocation
