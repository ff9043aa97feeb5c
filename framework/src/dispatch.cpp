// callback(): the one entry through which the host delivers every event.
// The dispatch itself is vorn/detail/dispatch_event.h.
#include <cstring>

#include "vorn/parsed_command.h"
#include "vorn/vorn_script_helper.h"

char* vorn_script_helper::callback(void* data, int reason) {
    if (tearingDown && reason != RELEASE_TEXT) {
        return nullptr;
    }
    return dispatchEvent(data, reason);
}

char* vorn_script_helper::answerParentQuery(const char* text) {
    const ParsedCommand parsed(text);
    ParentQuery query(&parsed);
    const vorn_string answer = handleParentQuery(&query);
    const unsigned int length = answer.length();
    if (length == 0) {
        return nullptr;
    }
    // The block is the library's until the host hands it back with RELEASE_TEXT.
    char* block = new char[length + 1];
    std::memcpy(block, static_cast<const char*>(answer), length + 1);
    return block;
}
