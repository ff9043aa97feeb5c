// The accounting of the blocks a panel allocates, in the host's own process:
// the program's own global allocation functions (allocation_functions.cpp,
// which a program that plays the host links) tell it of every block, and it
// keeps those allocated while the panel runs (inside the factory, callback
// and the destructor, but not inside the host's own calls from there). On
// Linux a panel library and the string library bind to those functions; a
// Windows DLL carries its own, and a block allocated with malloc is not
// seen, so nothing here is counted for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::kit::allocations {

// Whether this program's allocation functions report here.
bool counting() noexcept;

// While it lives, the blocks allocated are the panel's.
class PanelTurn {
  public:
    PanelTurn() noexcept;
    ~PanelTurn();
    PanelTurn(const PanelTurn&) = delete;
    PanelTurn& operator=(const PanelTurn&) = delete;

  private:
    bool was_;
};

// While it lives (inside a PanelTurn: the host's own call), they are not.
class HostTurn {
  public:
    HostTurn() noexcept;
    ~HostTurn();
    HostTurn(const HostTurn&) = delete;
    HostTurn& operator=(const HostTurn&) = delete;

  private:
    bool was_;
};

// The panel's blocks allocated and not yet freed, and their bytes.
std::size_t liveBlocks() noexcept;
std::size_t liveBytes() noexcept;
// The panel's allocations so far.
std::uint64_t allocationCount() noexcept;

enum class BlockState {
    live,     // a block the panel allocated and still holds
    freed,    // a block the panel allocated and has freed since
    unknown,  // nothing the accounting knows of
};

struct BlockFacts {
    BlockState state = BlockState::unknown;
    std::size_t size = 0;      // of a live block
    std::uint64_t serial = 0;  // which allocation made a live block
};

// What is known of the block that starts at `block`.
BlockFacts blockAt(const void* block) noexcept;

// For the allocation functions: a block allocated and one freed.
void noteAllocated(void* block, std::size_t size) noexcept;
void noteFreed(const void* block) noexcept;
// Called once by the allocation functions, before main.
void announceCounting() noexcept;

}  // namespace vorn::kit::allocations
