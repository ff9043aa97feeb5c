// The memory a host lends a panel: every text and record it hands the panel
// (replies, event records with their texts, parent-query texts, the folder)
// lives in a block of it. The panel may read a block while it holds it, never
// write it, and must not touch it once it is retired (a reply after its
// hand-back, a record after its callback).
//
// Three modes. Guarded (Linux): each block lies at the end of a page of its
// own, followed by a page that is never accessible; the page is read-only
// while the panel holds the block and inaccessible once it is retired, so a
// write, a late read or a run past the end faults at once (memory_fault.h
// turns the fault into a finding). Checked: ordinary heap blocks whose bytes,
// and a few bytes after them, are compared with what the host wrote when the
// block is retired, which still catches every write. Plain: heap blocks and
// no checks, for a host that only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::kit {

enum class MemoryMode { plain, checked, guarded };

// Why the panel may no longer read a block.
enum class Retirement {
    handedBack,  // a reply the panel handed back
    callEnded,   // the call of the host into the panel it was given for ended
};

// A named part of a block, from `offset` to the next part, so that a finding
// can say where in a record it fell ("its control id").
struct BlockPart {
    std::size_t offset;
    const char* name;
};

// A block reserved for the host to fill.
struct BlockSpace {
    std::uint32_t id = 0;
    char* bytes = nullptr;       // where the host writes it
    const char* lent = nullptr;  // where the panel reads it
};

class HostMemory {
  public:
    // The most parts a block is described by.
    static constexpr std::size_t kMostParts = 6;

    explicit HostMemory(MemoryMode mode);
    // Drops every block still here.
    ~HostMemory();
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;

    // Whether guarded memory can be had in this process.
    static bool guardingAvailable();
    // Guarded where it can be had, else checked.
    static MemoryMode safestMode();

    MemoryMode mode() const noexcept { return mode_; }

    // Room for `size` bytes (at least 1) whose start is a multiple of
    // `alignment`, placed so that its end meets the end of its page. `what`
    // names it in findings: "the reply to \"RN 1 0 1\"".
    BlockSpace reserve(std::size_t size, std::size_t alignment, const std::string& what);
    // Names the parts of a reserved block, in order of offset.
    void nameParts(std::uint32_t id, const std::vector<BlockPart>& parts);
    // The panel may read the block from now on, as the host wrote it.
    void lend(std::uint32_t id);
    // The panel must no longer read the block. Checked: what it changed, in
    // words ("the panel wrote into byte 0 of ..."); empty when nothing.
    std::string retire(std::uint32_t id, Retirement why);
    // The block's memory may be used again.
    void drop(std::uint32_t id);

  private:
    struct HeapBlock;
    std::string checkHeapBlock(const HeapBlock& block) const;

    MemoryMode mode_;
    std::vector<HeapBlock> heap_;
    std::vector<std::uint32_t> freeHeap_;
};

// One block lent to the panel for one call into it: a record, the folder or
// a parent-query text. The caller retires it when the call returns; the
// block is dropped with the object.
class LentBlock {
  public:
    LentBlock(HostMemory& memory, const BlockSpace& space) noexcept;
    ~LentBlock();
    LentBlock(LentBlock&& other) noexcept;
    LentBlock(const LentBlock&) = delete;
    LentBlock& operator=(const LentBlock&) = delete;
    LentBlock& operator=(LentBlock&&) = delete;

    // What the panel gets: the record's address, or the text's.
    void* data() const noexcept { return const_cast<char*>(lent_); }
    // The panel must no longer read it; what it changed, in words.
    std::string retire();

  private:
    HostMemory* memory_;
    std::uint32_t id_;
    const char* lent_;
    bool retired_ = false;
};

// A NUL-terminated text in host memory, lent at once.
LentBlock lendText(HostMemory& memory, const std::string& text, const std::string& what);

}  // namespace vorn::kit
