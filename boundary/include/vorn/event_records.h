// The records that the host builds and passes to callback(), as far as the
// library reads them. Little-endian; the layouts of the 4-byte host, and with
// 8-byte pointers each pointer widened to 8 bytes at 8-byte alignment.
// Bytes marked unread belong to the host and are never touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/parsed_command.h"

// Reason REVERTIVE: the host's report of the current state of one index of a
// device (for a router, what a destination carries).
struct RevertiveRecord {
    std::int32_t device;  // the device the revertive comes from
    std::uint8_t unread0[4];
    std::int32_t index;  // the index it is about
    std::uint8_t unread1[4];
    char text[1];  // first byte of the inline NUL-terminated text
};

// Reason BUTTON: an action on a control of a panel layout.
struct ButtonRecord {
    std::uint8_t unread[8];
    const char* panel;                   // id of the panel the control is on
    const char* id;                      // the control's name in the layout
    const ParsedCommand* parsedCommand;  // what the control reported
};

// Reason PARENT_QUERY: `data` is the query text itself, NUL-terminated, with
// no header in front of it.

namespace vorn {
// Where the inline text of a revertive starts.
constexpr std::size_t kRevertiveTextOffset = 16;

static_assert(offsetof(RevertiveRecord, device) == 0, "RevertiveRecord layout");
static_assert(offsetof(RevertiveRecord, index) == 8, "RevertiveRecord layout");
static_assert(offsetof(RevertiveRecord, text) == kRevertiveTextOffset, "RevertiveRecord layout");
static_assert(offsetof(ButtonRecord, panel) == 8, "ButtonRecord layout");
static_assert(offsetof(ButtonRecord, id) == (kFourBytePointers ? 12 : 16), "ButtonRecord layout");
static_assert(offsetof(ButtonRecord, parsedCommand) == (kFourBytePointers ? 16 : 24),
              "ButtonRecord layout");
static_assert(sizeof(ButtonRecord) == (kFourBytePointers ? 20 : 32), "ButtonRecord layout");
}  // namespace vorn
