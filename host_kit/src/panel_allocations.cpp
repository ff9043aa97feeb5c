#include "kit/panel_allocations.h"

#include <cstdlib>
#include <cstring>

namespace vorn::kit::allocations {

namespace {

// Recently freed blocks remembered, to tell a freed block from an unknown one.
constexpr std::size_t kFreedKept = 1024;

struct Entry {
    const void* block;
    std::size_t size;
    std::uint64_t serial;
};

// One thread: the panel runs on the host's thread. The table is an open
// addressing hash of the live blocks on malloc itself, since the allocation
// functions that fill it must not allocate through themselves.
struct State {
    bool counting = false;
    bool panelTurn = false;
    Entry* table = nullptr;
    std::size_t capacity = 0;  // a power of two
    std::size_t used = 0;
    std::size_t liveBytes = 0;
    std::uint64_t serial = 0;
    const void* freed[kFreedKept] = {};
    std::size_t freedNext = 0;
};

State state;

std::size_t slotOf(const void* block) noexcept {
    auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    key = (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(key ^ (key >> 32)) & (state.capacity - 1);
}

bool grow() noexcept {
    const std::size_t capacity = state.capacity == 0 ? 1024 : state.capacity * 2;
    auto* table = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
    if (table == nullptr) {
        return false;
    }
    Entry* old = state.table;
    const std::size_t oldCapacity = state.capacity;
    state.table = table;
    state.capacity = capacity;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i].block != nullptr) {
            std::size_t slot = slotOf(old[i].block);
            while (table[slot].block != nullptr) {
                slot = (slot + 1) & (capacity - 1);
            }
            table[slot] = old[i];
        }
    }
    std::free(old);
    return true;
}

// The slot of `block`, or capacity when it is not there.
std::size_t find(const void* block) noexcept {
    if (state.used == 0) {
        return state.capacity;
    }
    for (std::size_t slot = slotOf(block);; slot = (slot + 1) & (state.capacity - 1)) {
        if (state.table[slot].block == block) {
            return slot;
        }
        if (state.table[slot].block == nullptr) {
            return state.capacity;
        }
    }
}

// Removes the entry at `slot`, moving back the entries after it that the
// gap would otherwise hide.
void removeAt(std::size_t slot) noexcept {
    const std::size_t mask = state.capacity - 1;
    std::size_t gap = slot;
    for (std::size_t next = (gap + 1) & mask; state.table[next].block != nullptr;
         next = (next + 1) & mask) {
        const std::size_t home = slotOf(state.table[next].block);
        if (((next - home) & mask) >= ((next - gap) & mask)) {
            state.table[gap] = state.table[next];
            gap = next;
        }
    }
    state.table[gap] = Entry{nullptr, 0, 0};
}

}  // namespace

bool counting() noexcept {
    return state.counting;
}

void announceCounting() noexcept {
    state.counting = true;
}

PanelTurn::PanelTurn() noexcept : was_(state.panelTurn) {
    state.panelTurn = true;
}

PanelTurn::~PanelTurn() {
    state.panelTurn = was_;
}

HostTurn::HostTurn() noexcept : was_(state.panelTurn) {
    state.panelTurn = false;
}

HostTurn::~HostTurn() {
    state.panelTurn = was_;
}

std::size_t liveBlocks() noexcept {
    return state.used;
}

std::size_t liveBytes() noexcept {
    return state.liveBytes;
}

std::uint64_t allocationCount() noexcept {
    return state.serial;
}

void noteAllocated(void* block, std::size_t size) noexcept {
    if (!state.panelTurn || block == nullptr) {
        return;
    }
    if ((state.used + 1) * 2 > state.capacity && !grow()) {
        return;
    }
    std::size_t slot = slotOf(block);
    while (state.table[slot].block != nullptr) {
        slot = (slot + 1) & (state.capacity - 1);
    }
    state.table[slot] = Entry{block, size, ++state.serial};
    ++state.used;
    state.liveBytes += size;
}

void noteFreed(const void* block) noexcept {
    const std::size_t slot = find(block);
    if (slot == state.capacity) {
        return;
    }
    state.liveBytes -= state.table[slot].size;
    removeAt(slot);
    if (--state.used == 0) {
        // Nothing of the panel's is left: the table goes too, so that the
        // program ends with nothing of its own allocated.
        std::free(state.table);
        state.table = nullptr;
        state.capacity = 0;
    }
    state.freed[state.freedNext] = block;
    state.freedNext = (state.freedNext + 1) % kFreedKept;
}

BlockFacts blockAt(const void* block) noexcept {
    BlockFacts facts;
    const std::size_t slot = find(block);
    if (slot != state.capacity) {
        facts.state = BlockState::live;
        facts.size = state.table[slot].size;
        facts.serial = state.table[slot].serial;
        return facts;
    }
    for (const void* freed : state.freed) {
        if (freed == block && block != nullptr) {
            facts.state = BlockState::freed;
            break;
        }
    }
    return facts;
}

}  // namespace vorn::kit::allocations
