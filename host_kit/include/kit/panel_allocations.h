// The accounting of the blocks a panel allocates, in the host's own process:
// the program's own allocation functions (allocation_functions.cpp, which a
// program that plays the host links: the C allocation functions and every
// form of operator new and delete) tell it of every block, and it keeps
// those allocated in the panel's turn (inside the factory, callback and the
// destructor, but not inside the host's own calls from there). On Linux a
// panel library and the string library bind to those functions; a Windows
// DLL carries its own, and nothing here is counted for it.
//
// Turns are per thread: only the panel's calls on the thread that makes them
// count, and only a thread that has called into a panel allocates into the
// table of blocks. Another thread's allocations (a server's workers, a
// thread the panel starts) never reach it; a free on any thread does, under
// its lock, as a block of the panel's may end on a thread the panel started.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::kit::allocations {

// Whether this program's allocation functions report here.
bool counting() noexcept;

// While it lives, the blocks this thread allocates are the panel's.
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

// How many freed blocks are remembered, the most recently freed: an older
// one is unknown.
inline constexpr std::size_t kFreedBlocksKept = 4096;

enum class BlockState {
    live,     // a block the panel allocated and still holds
    freed,    // a block the panel allocated and freed, its address not allocated again since
    unknown,  // nothing the accounting knows of
};

struct BlockFacts {
    BlockState state = BlockState::unknown;
    std::size_t size = 0;      // of a live block: the bytes asked for
    std::uint64_t serial = 0;  // which allocation made a live block
    std::uint64_t event = 0;   // of a live block: the host's event it was allocated in
    const void* block = nullptr;
};

// What is known of the block that starts at `block`.
BlockFacts blockAt(const void* block) noexcept;

// The number the host gives the event it delivers now (0 before the
// first): every block the panel allocates from here on is marked with it,
// so that a block the panel keeps can be traced to the event that made it.
void setCurrentEvent(std::uint64_t event) noexcept;

// The live blocks that allocations after `serial` made (allocationCount()
// at some moment: those made since), how many and their bytes, and the
// oldest of them (state unknown when there is none).
struct LiveSince {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    BlockFacts oldest;
};
LiveSince liveSince(std::uint64_t serial) noexcept;

// The allocator beneath this program's allocation functions, which the
// accounting's own table lives on.
struct Beneath {
    void* (*calloc)(std::size_t count, std::size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};

// For the allocation functions: a block allocated (`size` bytes asked for)
// and one freed, on the calling thread.
void noteAllocated(void* block, std::size_t size) noexcept;
void noteFreed(const void* block) noexcept;
// Called once by the allocation functions, before main.
void announceCounting(Beneath beneath) noexcept;

}  // namespace vorn::kit::allocations
