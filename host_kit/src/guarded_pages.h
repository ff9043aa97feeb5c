// The pages of guarded host memory, shared by every HostMemory of the process
// and read by the fault handler: a ring of slots, each a page the panel sees
// (read-only while lent, inaccessible otherwise) followed by a page it never
// may touch, and written by the host through a second mapping of the same
// page. A block larger than a page gets pages of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/host_memory.h"

namespace vorn::kit::guarded {

enum class BlockState : unsigned char { free, reserved, lent, retired };

enum class Access : unsigned char { read, write, unknown };

// What a fault touched, as the fault handler found it.
struct FaultRecord {
    const void* address = nullptr;
    Access access = Access::unknown;
    std::uint32_t id = 0;
    BlockState state = BlockState::free;
    std::ptrdiff_t offset = 0;  // from the block's start; at or past its size after its end
};

// Whether the pages can be had in this process (made on first use).
bool available();
// Whether any block was ever reserved here, so faults may be the panel's.
bool inUse() noexcept;

BlockSpace reserve(const void* owner, std::size_t size, std::size_t alignment,
                   const std::string& what);
void nameParts(std::uint32_t id, const BlockPart* parts, std::size_t count);
void lend(std::uint32_t id);
void retire(std::uint32_t id, Retirement why);
void drop(std::uint32_t id);
// Drops every block that `owner` reserved and has not dropped.
void dropAllOf(const void* owner);

// Inside the fault handler: whether `address` lies in guarded memory, with
// what it touched in `record`. Only reads memory; safe in a signal handler.
bool locate(const void* address, Access access, FaultRecord& record) noexcept;
// What the panel did, in words, from a record that locate() filled.
std::string describe(const FaultRecord& record);

}  // namespace vorn::kit::guarded
