/*
 * Joins a place, a severity word and a message into one line of text, separated by colons.
 */
#include "text/located_message.h"

namespace vorn::panelhost {

namespace {

const char* severityWord(Severity severity) noexcept {
    switch (severity) {
        case Severity::error:
            return "error";
        case Severity::warning:
            return "warning";
        case Severity::note:
            return "note";
    }
    // Reached only by a value outside the enumerators, which then reads as an error.
    return "error";
}

}  // namespace

std::string locatedMessage(const Location& where, Severity severity, std::string_view what) {
    return where.text() + ": " + severityWord(severity) + ": " + std::string(what);
}

}  // namespace vorn::panelhost
