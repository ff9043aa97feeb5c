// The reasons with which the host calls vorn_client_callback::callback.
#pragma once

enum CallbackReason : int {
    REVERTIVE = 1,     // data: a RevertiveRecord
    BUTTON = 2,        // data: a ButtonRecord
    PARENT_QUERY = 3,  // data: the NUL-terminated query text
    TIMER = 4,         // data: the timer id itself, not a pointer
    RELEASE_TEXT = 5,  // data: an answer block returned for PARENT_QUERY, or null
    EVENT_6 = 6,       // data: a host record that the library does not read
    EVENT_7 = 7,       // data: a host record that the library does not read
};
