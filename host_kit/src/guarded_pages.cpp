/*
 * Gives out blocks of host memory that become readable to the panel when lent and inaccessible
 * when retired, and names the block when a touch faults. A block is reserved, lent, retired and
 * then dropped. Blocks of up to a page go into a ring of slots, the others into pages of their
 * own; each is pushed towards the end of its pages, with an inaccessible page after them. Records
 * outlive their blocks, so that locate() can turn a fault address into a block id and describe()
 * can put a late touch in words. On Windows no blocks can be had.
 */
#include "guarded_pages.h"

#include <new>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorn::kit::guarded {

namespace {

#if !defined(_WIN32)

// What is known of one block, kept after it is dropped until its memory is
// used again, so that a late touch can still be named.
struct BlockRecord {
    // A dropped block is free as well; everUsed tells it from a slot that has held none yet.
    BlockState state = BlockState::free;
    bool everUsed = false;
    const void* owner = nullptr;
    const char* start = nullptr;  // where the panel reads it
    std::size_t size = 0;
    std::string what;
    BlockPart parts[HostMemory::kMostParts] = {};
    std::size_t partCount = 0;
    Retirement retirement = Retirement::callEnded;
};

// Places a block as near the end of its pages as its alignment allows, so that a read past it soon
// meets the inaccessible page. With pages of 4096 bytes, a block of 100 aligned to 8 begins at
// 3996 rounded down to 3992; with alignment 1 it begins at 3996 and ends right at the page's end.
std::size_t alignedDown(std::size_t value, std::size_t alignment) {
    return alignment <= 1 ? value : value - value % alignment;
}

// A read as wide as the processor's widest (strlen, memcpy) may begin this
// many bytes before the first byte it wants: a fault that few bytes before
// a block's start, in a page the panel may not read, is a touch of the
// block itself.
constexpr std::ptrdiff_t kWideRead = 64;

bool startsJustAfter(const BlockRecord& block, const char* at) {
    return block.start != nullptr && at <= block.start && block.start - at < kWideRead;
}

bool holds(const BlockRecord& block, const char* at) {
    return block.start != nullptr && at >= block.start &&
           at < block.start + static_cast<std::ptrdiff_t>(block.size);
}

// Takes the last part that begins at or before `offset`, so the parts must stand in rising order:
// with parts at 0, 16 and 40, offset 20 falls in the second. Bytes before the first part get no
// name.
std::string partOf(const BlockRecord& block, std::size_t offset) {
    const char* name = nullptr;
    for (std::size_t i = 0; i < block.partCount && block.parts[i].offset <= offset; ++i) {
        name = block.parts[i].name;
    }
    return name == nullptr ? std::string() : std::string(", in ") + name;
}

const char* verbOf(Access access) {
    switch (access) {
        case Access::read:
            return "read";
        case Access::write:
            return "wrote";
        case Access::unknown:
            break;
    }
    return "touched";
}

const char* afterRetirement(Retirement why) {
    return why == Retirement::handedBack ? "after it had handed it back"
                                         : "after the call it was given for had ended";
}

// Slots in the ring: a block that comes back to a slot's address only after
// this many other blocks, so a late touch finds it inaccessible.
constexpr std::uint32_t kSlots = 2048;
// Dropped blocks of their own pages kept inaccessible before they are unmapped.
constexpr std::size_t kKeptLarge = 8;

// A null `base` marks an entry whose pages are gone and whose index may be used again. Entries are
// not erased from the list, as that would shift the ids of the others.
struct LargeBlock {
    char* base = nullptr;
    std::size_t dataBytes = 0;  // whole pages, followed by one inaccessible page
    BlockRecord record;
};

// Holds the mappings and the records of the blocks. Ids below kSlots are slots of the ring; id
// kSlots + i is entry i of large_.
class Arena {
  public:
    // The process's one arena, made on first use; null when the pages
    // cannot be had.
    static Arena* instance() {
        static Arena arena;
        // map() sizes slots_ as its last step, so an empty one means the mappings failed. They are
        // not tried again.
        return arena.slots_.empty() ? nullptr : &arena;
    }

    Arena() {
        if (!map()) {
            slots_.clear();
        }
    }
    ~Arena() {
        for (std::size_t i = 0; i < large_.size(); ++i) {
            if (large_[i].base != nullptr) {
                unmapLarge(static_cast<std::uint32_t>(kSlots + i));
            }
        }
        if (view_ != nullptr) {
            munmap(view_, 2 * page_ * kSlots);
            munmap(alias_, page_ * kSlots);
            close(file_);
        }
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    bool owns(const void* address) const noexcept {
        const char* at = static_cast<const char*>(address);
        return at >= view_ && at < view_ + 2 * page_ * kSlots;
    }

    BlockSpace reserve(const void* owner, std::size_t size, std::size_t alignment,
                       const std::string& what) {
        if (size <= page_) {
            for (std::uint32_t tried = 0; tried < kSlots; ++tried) {
                const std::uint32_t slot = cursor_;
                cursor_ = (cursor_ + 1) % kSlots;
                if (slots_[slot].state == BlockState::free &&
                    (slots_[slot].everUsed || mapSlot(slot))) {
                    // Saved before fill() overwrites it: touched() needs the old record to name a
                    // late touch of the block that was here before.
                    earlier_[slot] = slots_[slot];
                    const std::size_t offset = alignedDown(page_ - size, alignment);
                    BlockRecord& block = fill(slots_[slot], owner, size, what);
                    block.start = view_ + 2 * page_ * slot + offset;
                    // Two addresses of the same bytes: the host writes through alias_, where slots
                    // lie one page apart, and the panel reads through view_, where they lie two
                    // apart. With pages of 4096 bytes, slot 3 begins at 12288 in the first and at
                    // 24576 in the second.
                    return BlockSpace{slot, alias_ + page_ * slot + offset, block.start};
                }
            }
        }
        // Also reached by a small block when no slot is free or can be mapped.
        return reserveLarge(owner, size, alignment, what);
    }

    BlockRecord& record(std::uint32_t id) {
        return id < kSlots ? slots_[id] : large_[id - kSlots].record;
    }
    const BlockRecord* find(std::uint32_t id) const noexcept {
        if (id < kSlots) {
            return &slots_[id];
        }
        return id - kSlots < large_.size() ? &large_[id - kSlots].record : nullptr;
    }

    // The block that a fault at `at` in block `id`'s memory touched: the
    // block there now, or the one there before it, whose start the touch
    // is at (a late read through a kept pointer of a slot used again).
    const BlockRecord& touched(std::uint32_t id, const char* at) const {
        // The block there now is chosen whenever the address fits it, even if it fits the earlier
        // one too, and also when it fits neither. Large blocks have no earlier record.
        const BlockRecord& now = *find(id);
        if (id >= kSlots || !earlier_[id].everUsed || holds(now, at) || startsJustAfter(now, at)) {
            return now;
        }
        return startsJustAfter(earlier_[id], at) || holds(earlier_[id], at) ? earlier_[id] : now;
    }

    // For a slot this changes only the panel's view, and the host can still write through alias_.
    // A large block has a single mapping, so the change binds host and panel alike.
    void protect(std::uint32_t id, int protection) {
        if (id < kSlots) {
            mprotect(view_ + 2 * page_ * id, page_, protection);
        } else {
            const LargeBlock& large = large_[id - kSlots];
            mprotect(large.base, large.dataBytes, protection);
        }
    }

    // Size, name, start and retirement stay in the record for late touches. Dropped large blocks
    // wait in line with their pages still mapped: when 8 are waiting, the next one has the oldest
    // unmapped, which frees its index.
    void drop(std::uint32_t id) {
        BlockRecord& block = record(id);
        block.state = BlockState::free;
        block.owner = nullptr;
        if (id >= kSlots) {
            keptLarge_.push_back(id);
            if (keptLarge_.size() > kKeptLarge) {
                unmapLarge(keptLarge_.front());
                keptLarge_.erase(keptLarge_.begin());
            }
        }
    }

    void dropAllOf(const void* owner) {
        for (std::uint32_t id = 0; id < kSlots + large_.size(); ++id) {
            const BlockRecord& block = record(id);
            // The state check matters for a null owner, which dropped records carry too: a large
            // block dropped twice would stand in line twice and be unmapped twice.
            if (block.owner == owner && block.state != BlockState::free) {
                if (block.state == BlockState::lent) {
                    protect(id, PROT_NONE);
                }
                drop(id);
            }
        }
    }

    bool locate(const void* address, Access access, FaultRecord& found) const noexcept {
        const char* at = static_cast<const char*>(address);
        if (owns(address)) {
            // An address in the inaccessible page after a slot counts as that slot's, so a read
            // past a block's end is laid to the right block. With pages of 4096 bytes, 28680 bytes
            // into view_ gives slot 3, which begins at 24576.
            const std::size_t slot = static_cast<std::size_t>(at - view_) / (2 * page_);
            return located(static_cast<std::uint32_t>(slot), at, access, found);
        }
        for (std::size_t i = 0; i < large_.size(); ++i) {
            const LargeBlock& large = large_[i];
            if (large.base != nullptr && at >= large.base &&
                at < large.base + large.dataBytes + page_) {
                return located(static_cast<std::uint32_t>(kSlots + i), at, access, found);
            }
        }
        return false;
    }

  private:
    // The ring: one shared memory file, mapped once for the host to write
    // and once a page per slot for the panel to read (mapSlot()), each slot
    // page a mapping of its own between inaccessible pages, so that a change
    // of its protection touches nothing else.
    bool map() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const int file = memfd_create("vorn-host-memory", MFD_CLOEXEC);
        if (file < 0) {
            return false;
        }
        bool mapped = ftruncate(file, static_cast<off_t>(page_ * kSlots)) == 0;
        void* alias =
            mapped ? mmap(nullptr, page_ * kSlots, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                   : MAP_FAILED;
        // This only sets address space aside. mapSlot() later puts pages of the file over every
        // second page, and the ones between stay inaccessible.
        void* view = mapped ? mmap(nullptr, 2 * page_ * kSlots, PROT_NONE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                            : MAP_FAILED;
        mapped = alias != MAP_FAILED && view != MAP_FAILED;
        if (!mapped) {
            close(file);
            if (view != MAP_FAILED) {
                munmap(view, 2 * page_ * kSlots);
            }
            if (alias != MAP_FAILED) {
                munmap(alias, page_ * kSlots);
            }
            return false;
        }
        file_ = file;
        alias_ = static_cast<char*>(alias);
        view_ = static_cast<char*>(view);
        slots_.resize(kSlots);
        earlier_.resize(kSlots);
        return true;
    }

    // A slot's page is mapped the first time it holds a block.
    bool mapSlot(std::uint32_t slot) {
        // MAP_FIXED replaces the inaccessible page at this address with the slot's page of the
        // file. It starts out unreadable, until lend() opens it.
        return mmap(view_ + 2 * page_ * slot, page_, PROT_NONE, MAP_SHARED | MAP_FIXED, file_,
                    static_cast<off_t>(page_ * slot)) != MAP_FAILED;
    }

    // `start` is left to the caller, which works it out from the pages. Parts and retirement are
    // reset, or those of the block before would be told of the new one.
    static BlockRecord& fill(BlockRecord& block, const void* owner, std::size_t size,
                             const std::string& what) {
        block.state = BlockState::reserved;
        block.everUsed = true;
        block.owner = owner;
        block.size = size;
        block.what = what;
        block.partCount = 0;
        block.retirement = Retirement::callEnded;
        return block;
    }

    BlockSpace reserveLarge(const void* owner, std::size_t size, std::size_t alignment,
                            const std::string& what) {
        // Rounds up to whole pages: with pages of 4096 bytes, a block of 5000 takes 8192 and
        // begins 3192 bytes in at alignment 8. One page more is mapped and stays inaccessible when
        // the others are opened.
        const std::size_t dataBytes = (size + page_ - 1) / page_ * page_;
        void* base = mmap(nullptr, dataBytes + page_, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED || mprotect(base, dataBytes, PROT_READ | PROT_WRITE) != 0) {
            throw std::bad_alloc();
        }
        std::uint32_t index = 0;
        while (index < large_.size() && large_[index].base != nullptr) {
            ++index;
        }
        if (index == large_.size()) {
            large_.emplace_back();
        }
        LargeBlock& large = large_[index];
        large.base = static_cast<char*>(base);
        large.dataBytes = dataBytes;
        BlockRecord& block = fill(large.record, owner, size, what);
        char* start = large.base + alignedDown(dataBytes - size, alignment);
        block.start = start;
        return BlockSpace{kSlots + index, start, start};
    }

    void unmapLarge(std::uint32_t id) {
        LargeBlock& large = large_[id - kSlots];
        munmap(large.base, large.dataBytes + page_);
        large.base = nullptr;
    }

    bool located(std::uint32_t id, const char* at, Access access,
                 FaultRecord& found) const noexcept {
        const BlockRecord* block = find(id);
        if (block == nullptr || !block->everUsed) {
            return false;
        }
        found.address = at;
        found.access = access;
        found.id = id;
        found.state = block->state;
        found.offset = at - block->start;
        return true;
    }

    std::size_t page_ = 0;
    int file_ = -1;
    char* alias_ = nullptr;
    char* view_ = nullptr;
    std::vector<BlockRecord> slots_;
    std::vector<BlockRecord> earlier_;  // what each slot held before its block now
    std::uint32_t cursor_ = 0;
    std::vector<LargeBlock> large_;
    std::vector<std::uint32_t> keptLarge_;
};

// Lets inUse(), locate() and dropAllOf() answer without making the arena when nothing was ever
// reserved.
bool everReserved = false;

#endif

}  // namespace

#if defined(_WIN32)

// Here reserve() always throws, so there are no ids for the other calls to act on.
bool available() {
    return false;
}
bool inUse() noexcept {
    return false;
}
BlockSpace reserve(const void*, std::size_t, std::size_t, const std::string&) {
    throw std::bad_alloc();
}
void nameParts(std::uint32_t, const BlockPart*, std::size_t) {}
void lend(std::uint32_t) {}
void retire(std::uint32_t, Retirement) {}
void drop(std::uint32_t) {}
void dropAllOf(const void*) {}
bool locate(const void*, Access, FaultRecord&) noexcept {
    return false;
}
std::string describe(const FaultRecord&) {
    return std::string();
}

#else

bool available() {
    return Arena::instance() != nullptr;
}

bool inUse() noexcept {
    return everReserved;
}

BlockSpace reserve(const void* owner, std::size_t size, std::size_t alignment,
                   const std::string& what) {
    Arena* arena = Arena::instance();
    if (arena == nullptr) {
        throw std::bad_alloc();
    }
    everReserved = true;
    // An empty block counts as one byte, since with size 0 its start would fall on the
    // inaccessible page.
    return arena->reserve(owner, size == 0 ? 1 : size, alignment, what);
}

void nameParts(std::uint32_t id, const BlockPart* parts, std::size_t count) {
    BlockRecord& block = Arena::instance()->record(id);
    block.partCount = count < HostMemory::kMostParts ? count : HostMemory::kMostParts;
    for (std::size_t i = 0; i < block.partCount; ++i) {
        block.parts[i] = parts[i];
    }
}

// A large block must be filled before this, as its only mapping becomes read-only for the host
// too.
void lend(std::uint32_t id) {
    Arena* arena = Arena::instance();
    arena->protect(id, PROT_READ);
    arena->record(id).state = BlockState::lent;
}

void retire(std::uint32_t id, Retirement why) {
    Arena* arena = Arena::instance();
    BlockRecord& block = arena->record(id);
    if (block.state == BlockState::lent || block.state == BlockState::reserved) {
        arena->protect(id, PROT_NONE);
    }
    block.state = BlockState::retired;
    block.retirement = why;
}

void drop(std::uint32_t id) {
    Arena* arena = Arena::instance();
    // A block still reserved or lent is made inaccessible first; one retired before keeps the
    // reason it was given.
    if (arena->record(id).state != BlockState::retired) {
        retire(id, Retirement::callEnded);
    }
    arena->drop(id);
}

void dropAllOf(const void* owner) {
    if (Arena* arena = everReserved ? Arena::instance() : nullptr) {
        arena->dropAllOf(owner);
    }
}

bool locate(const void* address, Access access, FaultRecord& record) noexcept {
    // The arena exists once a block was reserved, so no allocation here.
    return everReserved && Arena::instance()->locate(address, access, record);
}

namespace {

// What the panel did to `block`, in words.
std::string describeTouch(const FaultRecord& fault, const BlockRecord& block) {
    const std::string what = block.what;
    if (fault.offset < 0) {
        return std::string("the panel ") + verbOf(fault.access) + " host memory " +
               std::to_string(-fault.offset) + " bytes before " + what +
               ", memory it was never given";
    }
    const auto offset = static_cast<std::size_t>(fault.offset);
    if (offset >= block.size) {
        const std::size_t past = offset - block.size + 1;
        return std::string("the panel ") + verbOf(fault.access) + " " + std::to_string(past) +
               (past == 1 ? " byte" : " bytes") + " past the end of " + what + " (" +
               std::to_string(block.size) + " bytes)";
    }
    const std::string where = "byte " + std::to_string(offset) + " of " +
                              std::to_string(block.size) + partOf(block, offset);
    // The pages of a lent block can be read, so a fault inside it is a write, even when the access
    // is unknown.
    if (fault.state == BlockState::lent) {
        return "the panel wrote into " + what + " (" + where +
               ") while it held it; host memory is read-only to the panel";
    }
    return std::string("the panel ") + verbOf(fault.access) + " " + what + " (" + where + ") " +
           afterRetirement(block.retirement);
}

}  // namespace

std::string describe(const FaultRecord& fault) {
    const char* at = static_cast<const char*>(fault.address);
    const BlockRecord& block = Arena::instance()->touched(fault.id, at);
    FaultRecord touch = fault;
    // The fault holds the state and offset of the block in the slot now. When touched() picks the
    // earlier block, both must come from that one, or a late read of it would be told as a write
    // into the lent block that followed.
    touch.state = &block == Arena::instance()->find(fault.id) ? fault.state : block.state;
    touch.offset = at - block.start;
    // A lent block is left out because its page can be read: a fault just before its start is then
    // no wide read of the block, but a touch of the memory before it.
    if (touch.offset < 0 && startsJustAfter(block, at) && touch.state != BlockState::lent) {
        touch.offset = 0;  // a wide read of its first bytes
    }
    return describeTouch(touch, block);
}

#endif

}  // namespace vorn::kit::guarded
