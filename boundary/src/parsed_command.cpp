#include "vorn/parsed_command.h"

#include <cstring>

#include "vorn/detail/empty_text.h"
#include "vorn/detail/word_scan.h"

ParsedCommand::ParsedCommand(const char* text) : buffer(nullptr) {
    parse(text);
}

ParsedCommand::~ParsedCommand() {
    delete[] buffer;
}

void ParsedCommand::parse(const char* text) {
    command = vorn::kEmptyText;
    value = vorn::kEmptyText;
    // Unrolled: a loop over 32 entries costs more than parsing a short text.
#if defined(__GNUC__)
#pragma GCC unroll 32
#endif
    for (const char*& part : parts) {
        part = vorn::kEmptyText;
    }
    partCount = 0;
    hasValue = false;
    buffer = nullptr;
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0) {
        return;
    }
    buffer = new char[length + 1];
    std::memcpy(buffer, text, length + 1);
    command = buffer;
    // From one '.' or '=' to the next, the characters between are passed
    // over a word at a time. The limit is tested before each '.' or '=':
    // once 32 parts are filled, the rest of the text stays in the last part,
    // '.' and '=' included.
    char* p = buffer;
    char* const end = buffer + length;
    while (partCount < MAX_PARTS) {
        p = vorn::scan::findEither(p, end, '.', '=');
        if (p == end) {
            break;
        }
        const bool isValue = *p == '=';
        *p++ = '\0';
        if (isValue) {
            hasValue = true;
            value = p;
            break;
        }
        parts[partCount++] = p;
    }
}
