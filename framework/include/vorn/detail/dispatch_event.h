// The body of the dispatch, vorn_script_helper::dispatchEvent(), inline: the
// panel object the factory builds dispatches in its own callback().
#pragma once

#include <cstdint>

#include "vorn/callback_reason.h"
#include "vorn/event_views.h"
#include "vorn/vorn_script_helper.h"

inline char* vorn_script_helper::dispatchEvent(void* data, int reason) {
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
