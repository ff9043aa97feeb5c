// A dotted command text ("head.part.part=value") split into its pieces. The
// host builds the same layout for the commands of button events, so the
// layout below is part of the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

struct ParsedCommand {
    // The most parts a command is split into; the text after the 32nd '.'
    // stays in the 32nd part, unsplit.
    static constexpr int MAX_PARTS = 32;

    // Parses `text` (NUL-terminated, or null) at once. The text is copied:
    // the caller's text need not outlive the object.
    explicit ParsedCommand(const char* text);
    // Frees the copy; every text pointer below becomes invalid with it.
    ~ParsedCommand();
    // Its pointers point into its own copy, so it is never copied.
    ParsedCommand(const ParsedCommand&) = delete;
    ParsedCommand& operator=(const ParsedCommand&) = delete;

    // In a ParsedCommand the library built, each text points into `buffer`
    // or at one shared constant empty text; none is null.
    const char* command;           // text before the first '.' or '='
    const char* parts[MAX_PARTS];  // dot-separated parts after the head
    const char* value;             // text after the first '='
    std::int32_t partCount;        // filled entries of parts, 0 to 32
    bool hasValue;                 // an '=' was found
    char* buffer;                  // the owned copy; null for a null or empty text

  private:
    void parse(const char* text);
};

namespace vorn {
// Layout shared with the host: 4-byte pointers give the host's own layout;
// with 8-byte pointers each pointer takes 8 bytes and the integers stay 4.
constexpr bool kFourBytePointers = sizeof(void*) == 4;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "pointers of 4 or 8 bytes");
static_assert(offsetof(ParsedCommand, command) == 0, "ParsedCommand layout");
static_assert(offsetof(ParsedCommand, parts) == (kFourBytePointers ? 4 : 8),
              "ParsedCommand layout");
static_assert(offsetof(ParsedCommand, value) == (kFourBytePointers ? 132 : 264),
              "ParsedCommand layout");
static_assert(offsetof(ParsedCommand, partCount) == (kFourBytePointers ? 136 : 272),
              "ParsedCommand layout");
static_assert(offsetof(ParsedCommand, hasValue) == (kFourBytePointers ? 140 : 276),
              "ParsedCommand layout");
static_assert(offsetof(ParsedCommand, buffer) == (kFourBytePointers ? 144 : 280),
              "ParsedCommand layout");
static_assert(sizeof(ParsedCommand) == (kFourBytePointers ? 148 : 288), "ParsedCommand layout");
static_assert(sizeof(bool) == 1, "hasValue is one byte");
}  // namespace vorn
