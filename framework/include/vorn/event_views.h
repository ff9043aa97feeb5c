// The views through which panel handlers read an event. A view holds only a
// pointer to what it reads and owns nothing; the dispatcher builds it on its
// own stack, and it is valid only while the handler that receives it runs.
// Text accessors return a new vorn_string that the handler may keep. A null
// text pointer in a host record reads as the empty text. The accessors are
// inline: each is a read of the record, and handlers call them on every event.
#pragma once

#include <cstdint>

#include "vorn/event_records.h"
#include "vorn/parsed_command.h"
#include "vorn_string.h"

namespace vorn::detail {

// A host that leaves a text pointer null gets the empty text, not a crash.
inline vorn_string recordText(const char* text) {
    return vorn_string(text == nullptr ? "" : text);
}

}  // namespace vorn::detail

class RevertiveEvent {
  public:
    explicit RevertiveEvent(const RevertiveRecord* revertive) noexcept : record(revertive) {}
    std::int32_t device() const noexcept { return record->device; }
    std::int32_t index() const noexcept { return record->index; }
    vorn_string text() const {
        return vorn::detail::recordText(reinterpret_cast<const char*>(record) +
                                        vorn::kRevertiveTextOffset);
    }

    const RevertiveRecord* record;
};

class ButtonEvent {
  public:
    explicit ButtonEvent(const ButtonRecord* button) noexcept : record(button) {}
    vorn_string panel() const { return vorn::detail::recordText(record->panel); }
    vorn_string id() const { return vorn::detail::recordText(record->id); }
    // Read through record->parsedCommand on every call.
    vorn_string command() const {
        return vorn::detail::recordText(
            record->parsedCommand == nullptr ? nullptr : record->parsedCommand->command);
    }
    vorn_string value() const {
        return vorn::detail::recordText(
            record->parsedCommand == nullptr ? nullptr : record->parsedCommand->value);
    }

    const ButtonRecord* record;
};

class ParentQuery {
  public:
    explicit ParentQuery(const ParsedCommand* query) noexcept : record(query) {}
    vorn_string command() const { return vorn::detail::recordText(record->command); }
    vorn_string value() const { return vorn::detail::recordText(record->value); }

    const ParsedCommand* record;
};

// Events 6 and 7: a host record that the library does not read.
class RawEvent {
  public:
    explicit RawEvent(const void* raw) noexcept : record(raw) {}

    const void* record;
};
