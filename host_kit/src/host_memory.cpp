/*
 * Lends memory to the panel in one of three modes and reports what the panel did to it. Guarded
 * mode hands each step to the guarded pages, where a bad access faults; checked mode copies the
 * bytes when they are lent and compares them when they are retired; plain mode only allocates. A
 * LentBlock owns one block and drops it when destroyed, so the HostMemory it points to must live
 * longer.
 */
#include "kit/host_memory.h"

#include <cstring>
#include <memory>

#include "guarded_pages.h"

namespace vorn::kit {

namespace {

// Bytes after a checked block, filled with a pattern that a write past its
// end changes.
constexpr std::size_t kTailBytes = 16;
constexpr unsigned char kTailByte = 0xA5;

// Goes through the whole list and keeps the last part that starts at or before the offset, so the
// parts must be listed in ascending order.
std::string partName(const std::vector<BlockPart>& parts, std::size_t offset) {
    const char* name = nullptr;
    for (const BlockPart& part : parts) {
        if (part.offset <= offset) {
            name = part.name;
        }
    }
    return name == nullptr ? std::string() : std::string(", in ") + name;
}

}  // namespace

struct HostMemory::HeapBlock {
    std::unique_ptr<unsigned char[]> buffer;
    // Bytes allocated, with the slack for alignment and the tail; 0 when there is no buffer.
    std::size_t room = 0;
    unsigned char* start = nullptr;
    std::size_t size = 0;
    std::string what;
    std::vector<BlockPart> parts;
    std::string written;  // checked: the bytes as lent
};

HostMemory::HostMemory(MemoryMode mode) : mode_(mode) {
    // Falls back here once, so that later calls can take guarded mode to mean that the pages
    // exist.
    if (mode_ == MemoryMode::guarded && !guardingAvailable()) {
        mode_ = MemoryMode::checked;
    }
}

HostMemory::~HostMemory() {
    // The arena outlives this object, so blocks still held must be given back here. Heap blocks go
    // with heap_.
    if (mode_ == MemoryMode::guarded) {
        guarded::dropAllOf(this);
    }
}

bool HostMemory::guardingAvailable() {
    return guarded::available();
}

MemoryMode HostMemory::safestMode() {
    return guardingAvailable() ? MemoryMode::guarded : MemoryMode::checked;
}

BlockSpace HostMemory::reserve(std::size_t size, std::size_t alignment, const std::string& what) {
    if (mode_ == MemoryMode::guarded) {
        return guarded::reserve(this, size, alignment, what);
    }
    std::uint32_t id = 0;
    // An id is an index into heap_, and the block dropped last is used first.
    if (freeHeap_.empty()) {
        id = static_cast<std::uint32_t>(heap_.size());
        heap_.emplace_back();
    } else {
        id = freeHeap_.back();
        freeHeap_.pop_back();
    }
    HeapBlock& block = heap_[id];
    const std::size_t tail = mode_ == MemoryMode::checked ? kTailBytes : 0;
    // Checked memory keeps a block's room when it is dropped, for the next
    // that fits.
    if (block.room < size + alignment + tail) {
        block.room = size + alignment + tail;
        block.buffer.reset(new unsigned char[block.room]);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block.buffer.get());
    // An address of 1004 with alignment 16 leaves 12, so the start moves up by 4. The outer
    // remainder keeps an aligned address where it is. The alignment must not be 0.
    block.start = block.buffer.get() + (alignment - address % alignment) % alignment;
    block.size = size;
    if (mode_ == MemoryMode::checked) {
        block.what = what;
        block.parts.clear();
        // Lies directly behind the block, without a gap, so even one byte too many changes it.
        std::memset(block.start + size, kTailByte, kTailBytes);
    }
    char* start = reinterpret_cast<char*>(block.start);
    return BlockSpace{id, start, start};
}

void HostMemory::nameParts(std::uint32_t id, const std::vector<BlockPart>& parts) {
    if (mode_ == MemoryMode::guarded) {
        guarded::nameParts(id, parts.data(), parts.size());
    } else if (mode_ == MemoryMode::checked) {
        heap_[id].parts = parts;
    }
}

void HostMemory::lend(std::uint32_t id) {
    if (mode_ == MemoryMode::guarded) {
        guarded::lend(id);
    } else if (mode_ == MemoryMode::checked) {
        HeapBlock& block = heap_[id];
        // The host must be done writing by now: retire() puts any later change down to the panel.
        block.written.assign(reinterpret_cast<const char*>(block.start), block.size);
    }
}

std::string HostMemory::retire(std::uint32_t id, Retirement why) {
    if (mode_ == MemoryMode::guarded) {
        guarded::retire(id, why);
        // Nothing to report here, since in guarded mode a bad access shows itself as a fault.
        return std::string();
    }
    return mode_ == MemoryMode::checked ? checkHeapBlock(heap_[id]) : std::string();
}

// Compares with the copy that lend() took, so the block must have been lent. Only the first
// difference is reported, and one inside the block goes before one behind it.
std::string HostMemory::checkHeapBlock(const HeapBlock& block) const {
    const unsigned char* written = reinterpret_cast<const unsigned char*>(block.written.data());
    static const unsigned char kTail[kTailBytes] = {
        kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte,
        kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte, kTailByte};
    if (std::memcmp(block.start, written, block.size) == 0 &&
        std::memcmp(block.start + block.size, kTail, kTailBytes) == 0) {
        return std::string();
    }
    for (std::size_t i = 0; i < block.size; ++i) {
        if (block.start[i] != written[i]) {
            return "the panel wrote into " + block.what + " (byte " + std::to_string(i) + " of " +
                   std::to_string(block.size) + partName(block.parts, i) +
                   "); host memory is read-only to the panel";
        }
    }
    // Names the first changed byte: index 0 is 1 byte past the end. Writes that land beyond the 16
    // tail bytes are not noticed.
    for (std::size_t i = 0; i < kTailBytes; ++i) {
        if (block.start[block.size + i] != kTailByte) {
            return "the panel wrote " + std::to_string(i + 1) + (i == 0 ? " byte" : " bytes") +
                   " past the end of " + block.what + " (" + std::to_string(block.size) + " bytes)";
        }
    }
    return std::string();
}

void HostMemory::drop(std::uint32_t id) {
    if (mode_ == MemoryMode::guarded) {
        guarded::drop(id);
        return;
    }
    if (mode_ == MemoryMode::plain) {
        // A host that counts its blocks holds none it is done with.
        heap_[id].buffer.reset();
        heap_[id].room = 0;
    }
    // In checked mode the buffer stays with the id, and reserve() allocates again only when it is
    // too small.
    freeHeap_.push_back(id);
}

LentBlock::LentBlock(HostMemory& memory, const BlockSpace& space) noexcept
    : memory_(&memory), id_(space.id), lent_(space.lent) {}

LentBlock::LentBlock(LentBlock&& other) noexcept
    : memory_(other.memory_), id_(other.id_), lent_(other.lent_), retired_(other.retired_) {
    // The null pointer makes the destructor and retire() of the moved-from block do nothing, so
    // the block is dropped once.
    other.memory_ = nullptr;
}

LentBlock::~LentBlock() {
    if (memory_ != nullptr) {
        // Dropping without retire() compares nothing, so a caller who wants the report has to ask
        // for it first.
        memory_->drop(id_);
    }
}

std::string LentBlock::retire() {
    // A second call gives an empty text, so a finding is returned once.
    if (memory_ == nullptr || retired_) {
        return std::string();
    }
    retired_ = true;
    return memory_->retire(id_, Retirement::callEnded);
}

LentBlock lendText(HostMemory& memory, const std::string& text, const std::string& what) {
    // One byte more for the closing NUL, so an empty text still takes a block of 1 byte.
    const BlockSpace space = memory.reserve(text.size() + 1, 1, what);
    std::memcpy(space.bytes, text.c_str(), text.size() + 1);
    memory.lend(space.id);
    return LentBlock(memory, space);
}

}  // namespace vorn::kit
