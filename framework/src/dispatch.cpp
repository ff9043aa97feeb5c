// callback(): the one entry through which the host delivers every event.
#include <cstdint>
#include <cstring>

#include "vorn/parsed_command.h"
#include "vorn/vorn_script_helper.h"

char* vorn_script_helper::callback(void* data, int reason) {
    if (tearingDown && reason != RELEASE_TEXT) {
        return nullptr;
    }
    try {
        switch (reason) {
            case REVERTIVE:
                // A host that passes no record gets nothing done, not a crash.
                if (data != nullptr) {
                    RevertiveEvent event(static_cast<const RevertiveRecord*>(data));
                    handleRevertive(&event);
                }
                return nullptr;
            case BUTTON:
                if (data != nullptr) {
                    ButtonEvent event(static_cast<const ButtonRecord*>(data));
                    if (!alarmGroupHandling || !interceptAlarmGroup(event)) {
                        handleButton(&event);
                    }
                }
                return nullptr;
            case PARENT_QUERY:
                return answerParentQuery(static_cast<const char*>(data));
            case TIMER:
                // The id travels in the pointer itself; its low 32 bits are the id.
                handleTimer(static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))));
                return nullptr;
            case RELEASE_TEXT:
                delete[] static_cast<char*>(data);
                return nullptr;
            case EVENT_6: {
                RawEvent event(data);
                handleEvent6(&event);
                return nullptr;
            }
            case EVENT_7: {
                RawEvent event(data);
                handleEvent7(&event);
                return nullptr;
            }
            default:
                return nullptr;
        }
    } catch (...) {
        // No exception reaches the host: the event ends here.
        return nullptr;
    }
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
