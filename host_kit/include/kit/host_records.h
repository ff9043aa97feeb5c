// The records a host builds for callback(), at the layouts of the boundary
// (vorn/event_records.h). Each object owns what its record points to and must
// outlive the callback that reads it. The lend... functions build the same
// records, with every text they point to, in one block of host memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/host_memory.h"
#include "vorn/event_records.h"
#include "vorn/parsed_command.h"

namespace vorn::kit {

// A button event: the record, the panel and control texts it points to, and
// the host's own ParsedCommand of what the control reported.
class ButtonEventRecord {
  public:
    ButtonEventRecord(std::string panel, std::string id, const std::string& command);
    ButtonEventRecord(const ButtonEventRecord&) = delete;
    ButtonEventRecord& operator=(const ButtonEventRecord&) = delete;

    // The data of callback(data, BUTTON).
    ButtonRecord* record() noexcept { return &record_; }

  private:
    std::string panel_;
    std::string id_;
    ParsedCommand parsed_;
    ButtonRecord record_;
};

// A revertive: the 16-byte head and the text inline after it, NUL-terminated.
class RevertiveEventRecord {
  public:
    RevertiveEventRecord(std::int32_t device, std::int32_t index, std::string_view text);

    // The data of callback(data, REVERTIVE).
    void* data() noexcept { return bytes_.data(); }

  private:
    std::vector<unsigned char> bytes_;
};

// The data of callback(data, TIMER): the timer id itself, in the pointer.
void* timerData(std::int32_t id) noexcept;

// A button record in host memory: the record, the host's ParsedCommand of
// `command`, and the panel, id and command texts they point to.
LentBlock lendButton(HostMemory& memory, const std::string& panel, const std::string& id,
                     const std::string& command);
// A revertive record in host memory, its text inline.
LentBlock lendRevertive(HostMemory& memory, std::int32_t device, std::int32_t index,
                        std::string_view text);
// `size` zero bytes in host memory: a host record the panel does not read.
LentBlock lendZeroRecord(HostMemory& memory, std::size_t size);

}  // namespace vorn::kit
