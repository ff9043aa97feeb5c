/*
 * Builds trace lines and sends them out, as marked text for a person or as one JSON object each.
 * The public write calls take tone and stream from the kind, or have them set as writeMessage
 * does, and all end in writeLine. That counts the line, gives it to the tap, drops it if the style
 * hides it, formats it, and then either keeps it in held_ or writes and flushes it. The TraceField
 * makers choose the form of a value, which JsonValue later turns into JSON.
 */
#include "host/trace.h"

#include "text/json.h"

namespace vorn::panelhost {

TraceField TraceField::text(std::string key, std::string_view value) {
    // The value is copied, so the field does not depend on the viewed text staying alive.
    return TraceField{std::move(key), Text{std::string(value)}};
}

TraceField TraceField::textOrNull(std::string key, const char* value) {
    // Null has to be caught before text(), since making a std::string_view from a null pointer is
    // undefined.
    if (value == nullptr) {
        return TraceField{std::move(key), Null{}};
    }
    return text(std::move(key), value);
}

TraceField TraceField::number(std::string key, std::int64_t value) {
    return TraceField{std::move(key), Number{value}};
}

TraceField TraceField::boolean(std::string key, bool value) {
    return TraceField{std::move(key), Boolean{value}};
}

TraceField TraceField::texts(std::string key, std::vector<std::string> values) {
    return TraceField{std::move(key), Texts{std::move(values)}};
}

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
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new kind is left out.
    return "info";
}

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
            return "";  // its text is a located message (text/located_message.h)
        case TraceKind::info:
            return "";
    }
    return "";
}

bool isMessage(TraceKind kind) noexcept {
    // A violation is not among these although toneOf shows it as a failure: it belongs to the
    // trace and stays in its stream.
    return kind == TraceKind::failure || kind == TraceKind::error;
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

bool shownWhenQuiet(TraceKind kind) noexcept {
    switch (kind) {
        case TraceKind::host:
        case TraceKind::command:
        case TraceKind::reply:
        case TraceKind::release:
        case TraceKind::answer:
            return false;
        // A new kind is shown in the quiet style unless it is added to the cases above.
        default:
            return true;
    }
}

// A field's value in JSON.
struct JsonValue {
    // There is one overload for each form in TraceField::Value; std::visit does not compile if a
    // new form has none.
    std::string operator()(const TraceField::Text& text) const { return jsonString(text.value); }
    std::string operator()(const TraceField::Null&) const { return "null"; }
    std::string operator()(const TraceField::Number& number) const {
        return std::to_string(number.value);
    }
    std::string operator()(const TraceField::Boolean& boolean) const {
        return boolean.value ? "true" : "false";
    }
    std::string operator()(const TraceField::Texts& texts) const {
        std::string array = "[";
        // The comma goes before each text but the first, so two texts give ["a","b"] and an empty
        // list gives [].
        for (std::size_t i = 0; i < texts.values.size(); ++i) {
            array += (i == 0 ? "" : ",") + jsonString(texts.values[i]);
        }
        return array + "]";
    }
};

// The members of a JSON trace object after its type.
template <class Fields>
void appendFields(std::string& line, const Fields& fields) {
    for (const TraceField& field : fields) {
        // The comma can come first because writeLine has already put the type member in the line;
        // with no fields the object is just {"type":"info"}.
        line += ',';
        line += jsonString(field.key);
        line += ':';
        line += std::visit(JsonValue{}, field.value);
    }
}

}  // namespace

void Trace::write(TraceKind kind, std::string_view human,
                  std::initializer_list<TraceField> fields) {
    writeLine(kind, toneOf(kind), isMessage(kind), human, fields);
}

void Trace::write(TraceKind kind, std::string_view human, const std::vector<TraceField>& fields) {
    writeLine(kind, toneOf(kind), isMessage(kind), human, fields);
}

void Trace::writeText(TraceKind kind, std::string_view text) {
    // The list's type is spelled out because a template parameter cannot be deduced from a bare
    // braced list.
    writeLine(kind, toneOf(kind), isMessage(kind), text,
              std::initializer_list<TraceField>{TraceField::text("text", text)});
}

void Trace::writeMessage(TraceKind kind, Tone tone, std::string_view human,
                         const std::vector<TraceField>& fields) {
    // Passing true sends the line to the messages stream whatever its kind, so a summary of kind
    // info goes there too.
    writeLine(kind, tone, true, human, fields);
}

std::string Trace::takeHeld() {
    holding_ = false;
    std::string held = std::move(held_);
    // A moved-from string may still hold something; clearing it makes the next hold() start empty.
    held_.clear();
    return held;
}

template <class Fields>
void Trace::writeLine(TraceKind kind, Tone tone, bool message, std::string_view human,
                      const Fields& fields) {
    ++lines_;
    // The tap runs before the style is looked at, so it sees lines even under none. It must not
    // write to this trace, or it would be called again from within itself.
    if (tap_) {
        tap_(kind, markerOf(kind) + std::string(human));
    }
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
        // The colour flag goes with the stream the line is meant for, as one may be a terminal and
        // the other a file.
        line = toned(markerOf(kind) + std::string(human), tone, message ? messageColour_ : colour_);
    }
    line += '\n';
    ++printed_;
    // Held lines already count as printed, and lines for both streams are kept together in the
    // order written. The callback around output is not called for them.
    if (holding_) {
        held_ += line;
        return;
    }
    if (around_) {
        around_(true);
    }
    std::FILE* stream = message ? messages_ : out_;
    if (stream != out_) {
        // The trace before the message is out first, so that both streams
        // on one terminal read in order.
        std::fflush(out_);
    }
    std::fwrite(line.data(), 1, line.size(), stream);
    // Each line is out before the next call into the panel, so the trace
    // shows how far a panel got, also when it then crashes.
    std::fflush(stream);
    // Called after the flush, so a prompt is redrawn below the finished line and not in the middle
    // of it.
    if (around_) {
        around_(false);
    }
}

}  // namespace vorn::panelhost
