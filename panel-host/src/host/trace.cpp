/*
 * Formats trace lines and prints them, as marked and possibly coloured text or as one JSON object
 * each. The static makers of TraceField build the JSON members, and the public write methods
 * choose a tone and pass everything to writeLine. That one method counts the line, shows it to the
 * tap, drops it if the style hides it, and otherwise formats, prints and flushes it. Counting and
 * tapping come before the style is looked at, so they cover hidden lines too.
 */
#include "host/trace.h"

#include "text/json.h"

namespace vorn::panelhost {

// The value is copied into the field, so the caller's text need not outlive this call.
TraceField TraceField::text(std::string key, std::string_view value) {
    TraceField field;
    field.key = std::move(key);
    field.kind = Kind::text;
    field.value = std::string(value);
    return field;
}

// A null pointer leaves the field at its default kind, which JSON writes as null; an empty text
// becomes "" instead, so the two stay distinct.
TraceField TraceField::textOrNull(std::string key, const char* value) {
    if (value == nullptr) {
        TraceField field;
        field.key = std::move(key);
        return field;
    }
    return text(std::move(key), value);
}

TraceField TraceField::number(std::string key, std::int64_t value) {
    TraceField field;
    field.key = std::move(key);
    field.kind = Kind::number;
    field.numberValue = value;
    return field;
}

// The value is kept as 1 or 0 in numberValue, and appendFields turns it back into true or false.
TraceField TraceField::boolean(std::string key, bool value) {
    TraceField field;
    field.key = std::move(key);
    field.kind = Kind::boolean;
    field.numberValue = value ? 1 : 0;
    return field;
}

TraceField TraceField::texts(std::string key, std::vector<std::string> values) {
    TraceField field;
    field.key = std::move(key);
    field.kind = Kind::texts;
    field.values = std::move(values);
    return field;
}

// The switch names every kind and has no default, so a compiler can warn when a new kind is
// missing; the return after it serves values outside the enum. These names are the "type" values
// that readers of the JSON see.
const char* kindName(TraceKind kind) noexcept {
    switch (kind) {
        case TraceKind::host:
            return "host";
        case TraceKind::command:
            return "command";
        case TraceKind::reply:
            return "reply";
        case TraceKind::release:
            return "release";
        case TraceKind::answer:
            return "answer";
        case TraceKind::violation:
            return "violation";
        case TraceKind::note:
            return "note";
        case TraceKind::state:
            return "state";
        case TraceKind::failure:
            return "failure";
        case TraceKind::error:
            return "error";
        case TraceKind::info:
            return "info";
    }
    return "info";
}

// The bracketed markers are padded to nine characters, so the texts after them line up. The others
// carry their own spacing.
const char* markerOf(TraceKind kind) noexcept {
    switch (kind) {
        case TraceKind::host:
            return "[host]   ";
        case TraceKind::command:
            return "[panel]  ";
        case TraceKind::reply:
            return "[reply]  ";
        case TraceKind::release:
            return "[back]   ";
        case TraceKind::answer:
            return "[answer] ";
        case TraceKind::violation:
            return "!! violation: ";
        case TraceKind::note:
            return "-- ";
        case TraceKind::state:
            return "[state]  ";
        case TraceKind::failure:
            return "FAIL ";
        case TraceKind::error:
            return "error ";
        case TraceKind::info:
            return "";
    }
    return "";
}

Tone toneOf(TraceKind kind) noexcept {
    switch (kind) {
        case TraceKind::violation:
        case TraceKind::failure:
            return Tone::failure;
        case TraceKind::note:
            return Tone::note;
        default:
            return Tone::plain;
    }
}

namespace {

// Kinds not listed here are shown, so a kind added later appears in the quiet style until it is
// put among the hidden ones.
bool shownWhenQuiet(TraceKind kind) noexcept {
    switch (kind) {
        case TraceKind::host:
        case TraceKind::command:
        case TraceKind::reply:
        case TraceKind::release:
            return false;
        default:
            return true;
    }
}

// The members of a JSON trace object after its type.
template <class Fields>
void appendFields(std::string& line, const Fields& fields) {
    // Each field starts with a comma, which is right only because the caller has already written
    // the type member.
    for (const TraceField& field : fields) {
        line += ',';
        line += jsonString(field.key);
        line += ':';
        switch (field.kind) {
            case TraceField::Kind::text:
                line += jsonString(field.value);
                break;
            case TraceField::Kind::number:
                line += std::to_string(field.numberValue);
                break;
            case TraceField::Kind::null:
                line += "null";
                break;
            case TraceField::Kind::boolean:
                line += field.numberValue != 0 ? "true" : "false";
                break;
            case TraceField::Kind::texts:
                line += '[';
                for (std::size_t i = 0; i < field.values.size(); ++i) {
                    line += (i == 0 ? "" : ",") + jsonString(field.values[i]);
                }
                line += ']';
                break;
        }
    }
}

}  // namespace

void Trace::write(TraceKind kind, std::string_view human,
                  std::initializer_list<TraceField> fields) {
    writeLine(kind, toneOf(kind), human, fields);
}

void Trace::write(TraceKind kind, std::string_view human, const std::vector<TraceField>& fields) {
    writeLine(kind, toneOf(kind), human, fields);
}

// The text serves both as the line for a person and as the single JSON field.
void Trace::writeText(TraceKind kind, std::string_view text) {
    writeLine(kind, toneOf(kind), text,
              std::initializer_list<TraceField>{TraceField::text("text", text)});
}

void Trace::writeToned(TraceKind kind, Tone tone, std::string_view human,
                       const std::vector<TraceField>& fields) {
    writeLine(kind, tone, human, fields);
}

// The template is defined in this source file, so only the methods here can use it; it lets
// initializer lists and vectors share one body without copying the fields.
template <class Fields>
void Trace::writeLine(TraceKind kind, Tone tone, std::string_view human, const Fields& fields) {
    ++lines_;
    // The tap gets the marker and text without colour or line end, in the JSON and silent styles
    // as well.
    if (tap_) {
        tap_(kind, markerOf(kind) + std::string(human));
    }
    // Returns before any formatting, so a hidden line raises lines() but not printedLines().
    if (style_ == TraceStyle::none || (style_ == TraceStyle::quiet && !shownWhenQuiet(kind))) {
        return;
    }
    std::string line;
    if (style_ == TraceStyle::json) {
        line = "{\"type\":";
        line += jsonString(kindName(kind));
        appendFields(line, fields);
        line += '}';
    } else {
        // The marker is inside the toned part, so it takes the line's colour too.
        line = toned(markerOf(kind) + std::string(human), tone, colour_);
    }
    line += '\n';
    ++printed_;
    // The hook is called in pairs, true before the output and false after the flush, so a prompt
    // is redrawn only once the line is out.
    if (around_) {
        around_(true);
    }
    // The length is passed explicitly, so a zero byte inside the line would not cut it short.
    std::fwrite(line.data(), 1, line.size(), out_);
    // Each line is out before the next call into the panel, so the trace
    // shows how far a panel got, also when it then crashes.
    std::fflush(out_);
    if (around_) {
        around_(false);
    }
}

}  // namespace vorn::panelhost
