#include "vorn/parsed_command.h"

#include <cstring>

#include "empty_text.h"

ParsedCommand::ParsedCommand(const char* text) : buffer(nullptr) {
    parse(text);
}

ParsedCommand::~ParsedCommand() {
    delete[] buffer;
}

void ParsedCommand::parse(const char* text) {
    command = vorn::kEmptyText;
    value = vorn::kEmptyText;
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
    // The limit is tested before each character: once 32 parts are filled,
    // the rest of the text stays in the last part, '.' and '=' included.
    for (std::size_t i = 0; i < length && partCount < MAX_PARTS; ++i) {
        if (buffer[i] == '.') {
            buffer[i] = '\0';
            parts[partCount++] = buffer + i + 1;
        } else if (buffer[i] == '=') {
            buffer[i] = '\0';
            hasValue = true;
            value = buffer + i + 1;
            break;
        }
    }
}
