// The views through which panel handlers read an event. A view holds only a
// pointer to what it reads and owns nothing; the dispatcher builds it on its
// own stack, and it is valid only while the handler that receives it runs.
// Text accessors return a new vorn_string that the handler may keep. A null
// text pointer in a host record reads as the empty text. The numbers are
// read inline. The texts are made out of line: made inline, where a command
// reads them back at once, they cost the events more time for fewer
// instructions (docs/performance.md).
#pragma once

#include <cstdint>

#include "vorn/event_records.h"
#include "vorn/parsed_command.h"
#include "vorn_string.h"

class RevertiveEvent {
  public:
    explicit RevertiveEvent(const RevertiveRecord* revertive) noexcept : record(revertive) {}
    std::int32_t device() const noexcept { return record->device; }
    std::int32_t index() const noexcept { return record->index; }
    vorn_string text() const;

    const RevertiveRecord* record;
};

class ButtonEvent {
  public:
    explicit ButtonEvent(const ButtonRecord* button) noexcept : record(button) {}
    vorn_string panel() const;
    vorn_string id() const;
    // Read through record->parsedCommand on every call.
    vorn_string command() const;
    vorn_string value() const;

    const ButtonRecord* record;
};

class ParentQuery {
  public:
    explicit ParentQuery(const ParsedCommand* query) noexcept : record(query) {}
    vorn_string command() const;
    vorn_string value() const;

    const ParsedCommand* record;
};

// Events 6 and 7: a host record that the library does not read.
class RawEvent {
  public:
    explicit RawEvent(const void* raw) noexcept : record(raw) {}

    const void* record;
};
