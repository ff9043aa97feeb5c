#include "kit/panel_allocations.h"

#include <atomic>
#include <mutex>

namespace vorn::kit::allocations {

namespace {

constexpr std::size_t kFreedKept = kFreedBlocksKept;

struct Entry {
    const void* block;
    std::size_t size;
    std::uint64_t serial;  // of a live block its allocation, of a freed one its free
    std::uint64_t event;   // of a live block, the host's event it was allocated in
};

// Entries by address: open addressing with linear probing over `capacity`
// slots (a power of two), on storage its owner provides.
class AddressTable {
  public:
    void attach(Entry* slots, std::size_t capacity) noexcept {
        slots_ = slots;
        capacity_ = capacity;
        used_ = 0;
    }
    Entry* slots() const noexcept { return slots_; }
    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t used() const noexcept { return used_; }

    Entry* find(const void* block) const noexcept {
        if (used_ == 0 || block == nullptr) {
            return nullptr;
        }
        for (std::size_t slot = slotOf(block);; slot = (slot + 1) & (capacity_ - 1)) {
            if (slots_[slot].block == block) {
                return &slots_[slot];
            }
            if (slots_[slot].block == nullptr) {
                return nullptr;
            }
        }
    }

    // There is a free slot, and `entry.block` is not in the table.
    void insert(const Entry& entry) noexcept {
        std::size_t slot = slotOf(entry.block);
        while (slots_[slot].block != nullptr) {
            slot = (slot + 1) & (capacity_ - 1);
        }
        slots_[slot] = entry;
        ++used_;
    }

    // Removes `entry`, moving back the entries after it that the gap would
    // otherwise hide.
    void remove(Entry* entry) noexcept {
        const std::size_t mask = capacity_ - 1;
        std::size_t gap = static_cast<std::size_t>(entry - slots_);
        for (std::size_t next = (gap + 1) & mask; slots_[next].block != nullptr;
             next = (next + 1) & mask) {
            const std::size_t home = slotOf(slots_[next].block);
            if (((next - home) & mask) >= ((next - gap) & mask)) {
                slots_[gap] = slots_[next];
                gap = next;
            }
        }
        slots_[gap] = Entry{nullptr, 0, 0, 0};
        --used_;
    }

  private:
    std::size_t slotOf(const void* block) const noexcept {
        auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
        key = (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<std::size_t>(key ^ (key >> 32)) & (capacity_ - 1);
    }

    Entry* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// The table of the panel's live blocks grows on the allocator beneath this
// program's allocation functions, since those that fill it must not
// allocate through themselves. The freed blocks are kept in storage of
// their own, the oldest forgotten first.
struct State {
    bool counting = false;
    Beneath beneath;
    std::mutex lock;
    AddressTable live;
    std::atomic<std::size_t> liveCount{0};  // live.used(), read before the lock
    std::size_t liveBytes = 0;
    std::uint64_t serial = 0;
    std::atomic<std::uint64_t> event{0};
    Entry freedSlots[kFreedKept * 2] = {};
    AddressTable freed;
    const void* freedOrder[kFreedKept] = {};
    std::uint64_t frees = 0;
};

State state;

// Flags of the calling thread: whether it is in the panel's turn, and
// whether it has ever called into a panel, which alone lets it touch the
// table. Reached without allocating, from inside the allocation functions.
#if defined(__ELF__)
#define VORN_THREAD_FLAG __attribute__((tls_model("initial-exec"))) thread_local
#else
#define VORN_THREAD_FLAG thread_local
#endif
VORN_THREAD_FLAG bool panelTurn = false;
VORN_THREAD_FLAG bool callsPanel = false;
VORN_THREAD_FLAG bool inTable = false;

// The table's lock, taken by the calling thread unless it holds it already:
// a signal handler that allocates while its thread is inside the table goes
// unaccounted, where it would otherwise wait on the lock for ever.
class TableLock {
  public:
    TableLock() noexcept : taken_(!inTable) {
        if (taken_) {
            state.lock.lock();
            inTable = true;
        }
    }
    ~TableLock() {
        if (taken_) {
            inTable = false;
            state.lock.unlock();
        }
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool held() const noexcept { return taken_; }

  private:
    bool taken_;
};

bool grow() noexcept {
    const std::size_t capacity = state.live.capacity() == 0 ? 1024 : state.live.capacity() * 2;
    auto* slots = static_cast<Entry*>(state.beneath.calloc(capacity, sizeof(Entry)));
    if (slots == nullptr) {
        return false;
    }
    Entry* old = state.live.slots();
    const std::size_t oldCapacity = state.live.capacity();
    state.live.attach(slots, capacity);
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i].block != nullptr) {
            state.live.insert(old[i]);
        }
    }
    state.beneath.free(old);
    return true;
}

void dropLive(Entry* entry) noexcept {
    state.liveBytes -= entry->size;
    state.live.remove(entry);
    state.liveCount.store(state.live.used(), std::memory_order_release);
    if (state.live.used() == 0) {
        // Nothing of the panel's is left: the table goes too, so that the
        // program ends with nothing of its own allocated.
        state.beneath.free(state.live.slots());
        state.live.attach(nullptr, 0);
    }
}

void rememberFreed(const void* block) noexcept {
    if (state.freed.capacity() == 0) {
        state.freed.attach(state.freedSlots, kFreedKept * 2);
    }
    const std::size_t place = static_cast<std::size_t>(state.frees % kFreedKept);
    if (state.frees >= kFreedKept) {
        // The oldest free is forgotten, unless its block was freed again since.
        Entry* oldest = state.freed.find(state.freedOrder[place]);
        if (oldest != nullptr && oldest->serial == state.frees - kFreedKept) {
            state.freed.remove(oldest);
        }
    }
    if (Entry* again = state.freed.find(block)) {
        state.freed.remove(again);
    }
    state.freed.insert(Entry{block, 0, state.frees, 0});
    state.freedOrder[place] = block;
    ++state.frees;
}

// An address allocated again is no freed block any more, and no live one
// that went unseen.
void forgetAddress(const void* block) noexcept {
    if (Entry* freed = state.freed.find(block)) {
        state.freed.remove(freed);
    }
    if (Entry* live = state.live.find(block)) {
        dropLive(live);
    }
}

}  // namespace

bool counting() noexcept {
    return state.counting;
}

void announceCounting(Beneath beneath) noexcept {
    state.beneath = beneath;
    state.counting = beneath.calloc != nullptr && beneath.free != nullptr;
}

PanelTurn::PanelTurn() noexcept : was_(panelTurn) {
    panelTurn = true;
    callsPanel = true;
}

PanelTurn::~PanelTurn() {
    panelTurn = was_;
}

HostTurn::HostTurn() noexcept : was_(panelTurn) {
    panelTurn = false;
}

HostTurn::~HostTurn() {
    panelTurn = was_;
}

std::size_t liveBlocks() noexcept {
    const TableLock table;
    return state.live.used();
}

std::size_t liveBytes() noexcept {
    const TableLock table;
    return state.liveBytes;
}

std::uint64_t allocationCount() noexcept {
    const TableLock table;
    return state.serial;
}

void noteAllocated(void* block, std::size_t size) noexcept {
    if (!callsPanel || block == nullptr) {
        return;
    }
    const TableLock table;
    if (!table.held()) {
        return;
    }
    forgetAddress(block);
    if (!panelTurn) {
        return;
    }
    if ((state.live.used() + 1) * 2 > state.live.capacity() && !grow()) {
        return;
    }
    state.live.insert(
        Entry{block, size, ++state.serial, state.event.load(std::memory_order_relaxed)});
    state.liveCount.store(state.live.used(), std::memory_order_release);
    state.liveBytes += size;
}

void noteFreed(const void* block) noexcept {
    // A block of the panel's may be freed on any thread (a thread the panel
    // started ends, and its state goes); while the panel holds none, no
    // free waits for the table.
    if (block == nullptr || state.liveCount.load(std::memory_order_acquire) == 0) {
        return;
    }
    const TableLock table;
    Entry* live = table.held() ? state.live.find(block) : nullptr;
    if (live == nullptr) {
        return;
    }
    dropLive(live);
    rememberFreed(block);
}

namespace {

BlockFacts liveFacts(const Entry& live) noexcept {
    BlockFacts facts;
    facts.state = BlockState::live;
    facts.size = live.size;
    facts.serial = live.serial;
    facts.event = live.event;
    facts.block = live.block;
    return facts;
}

}  // namespace

BlockFacts blockAt(const void* block) noexcept {
    BlockFacts facts;
    const TableLock table;
    if (const Entry* live = state.live.find(block)) {
        facts = liveFacts(*live);
    } else if (state.freed.find(block) != nullptr) {
        facts.state = BlockState::freed;
        facts.block = block;
    }
    return facts;
}

void setCurrentEvent(std::uint64_t event) noexcept {
    state.event.store(event, std::memory_order_relaxed);
}

LiveSince liveSince(std::uint64_t serial) noexcept {
    LiveSince found;
    const TableLock table;
    const Entry* slots = state.live.slots();
    for (std::size_t slot = 0; slot < state.live.capacity(); ++slot) {
        const Entry& entry = slots[slot];
        if (entry.block == nullptr || entry.serial <= serial) {
            continue;
        }
        ++found.blocks;
        found.bytes += entry.size;
        if (found.oldest.state != BlockState::live || entry.serial < found.oldest.serial) {
            found.oldest = liveFacts(entry);
        }
    }
    return found;
}

}  // namespace vorn::kit::allocations
