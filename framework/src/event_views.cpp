/*
 * Each accessor reads the host's record afresh when called and passes the pointer it finds through
 * one null check.
 */
#include "vorn/event_views.h"

namespace {

// A host that leaves a text pointer null gets the empty text, not a crash.
vorn_string textAt(const char* text) {
    return vorn_string(text == nullptr ? "" : text);
}

}  // namespace

// The text lies inside the record, so its address is computed in bytes, not loaded from a pointer
// field.
vorn_string RevertiveEvent::text() const {
    return textAt(reinterpret_cast<const char*>(record) + vorn::kRevertiveTextOffset);
}

vorn_string ButtonEvent::panel() const {
    return textAt(record->panel);
}

vorn_string ButtonEvent::id() const {
    return textAt(record->id);
}

// A missing parsedCommand also reads as empty.
vorn_string ButtonEvent::command() const {
    return textAt(record->parsedCommand == nullptr ? nullptr : record->parsedCommand->command);
}

vorn_string ButtonEvent::value() const {
    return textAt(record->parsedCommand == nullptr ? nullptr : record->parsedCommand->value);
}

vorn_string ParentQuery::command() const {
    return textAt(record->command);
}

// Queries "a" and "a=" both give empty text here.
vorn_string ParentQuery::value() const {
    return textAt(record->value);
}
