/*
 * Turns the body of a page's POST into a checked event, or into a text that says why it is
 * refused. readForm() splits and decodes the body into named fields; readPageEvent() then finds
 * the event's form in one table, lets checkFields() compare the fields with it, and calls that
 * form's reader. The order matters, since the readers fetch required fields with at(), which
 * throws when one is missing. An empty error text means success. Two further functions flatten a
 * PanelOutline to strings and build it again.
 */
#include "serve/page_event.h"

#include <optional>
#include <vector>

#include "kit/numbers.h"
#include "kit/shown_text.h"

namespace vorn::panelhost {

namespace {

// Undoes '+' and %XX; false when a '%' is not followed by two hex digits.
bool decodeFormText(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // Both digits must lie inside the text: in "%41" i + 2 is 2, below the size 3, while
            // "%4" has size 2 and is refused.
            if (i + 2 >= text.size()) {
                return false;
            }
            const std::optional<int> high = kit::hexDigit(text[i + 1]);
            const std::optional<int> low = kit::hexDigit(text[i + 2]);
            if (!high || !low) {
                return false;
            }
            // "%2B" gives 2 * 16 + 11 = 43, a '+' that goes straight to the output and so is not
            // turned into a space.
            out += static_cast<char>(*high * 16 + *low);
            // Passes the two digits; the loop's ++i passes the '%'.
            i += 2;
        }
    }
    return true;
}

// How each event is read: the fields it must have, those it may have, and
// the reader that builds it.
struct EventForm {
    const char* name;
    PageEvent::Kind kind;
    std::vector<const char*> required;
    std::vector<const char*> optional;
    std::string (*read)(const std::map<std::string, std::string>& fields,
                        const PanelOutline& outline, PageEvent& event);
};

// The field `name` as a whole number from `least` up; an error text when it
// is none.
std::string numberField(const std::map<std::string, std::string>& fields, const char* name,
                        std::int32_t least, std::int32_t& out) {
    // at() throws for a missing name, so the form must list this field as required and
    // checkFields() must have passed.
    const std::string& text = fields.at(name);
    const std::optional<std::int32_t> value = kit::wholeNumber(text, least, INT32_MAX);
    if (!value) {
        return kit::notAWholeNumber(name, text, least, INT32_MAX);
    }
    out = *value;
    return "";
}

std::string readPress(const std::map<std::string, std::string>& fields, const PanelOutline& outline,
                      PageEvent& event) {
    event.panel = fields.at("panel");
    event.id = fields.at("id");
    const auto command = fields.find("command");
    // A press without a command and one with an empty command read the same.
    event.text = command == fields.end() ? std::string() : command->second;
    // Panel and id are looked up as a pair, so an id that exists only on another panel is refused.
    if (outline.controls.count(ControlName{event.panel, event.id}) == 0) {
        return "the host holds no control " + kit::quotedShown(event.id) + " on panel " +
               kit::quotedShown(event.panel);
    }
    return "";
}

std::string readPick(const std::map<std::string, std::string>& fields, const PanelOutline& outline,
                     PageEvent& event) {
    event.panel = fields.at("panel");
    event.id = fields.at("id");
    // Looks in the lists, not the controls: a control that is no list can be pressed but not
    // picked in.
    if (outline.lists.count(ControlName{event.panel, event.id}) == 0) {
        return "the host knows no list " + kit::quotedShown(event.id) + " on panel " +
               kit::quotedShown(event.panel);
    }
    // The entry may be any 32-bit number, negative ones included.
    return numberField(fields, "entry", INT32_MIN, event.number);
}

std::string readRevertive(const std::map<std::string, std::string>& fields, const PanelOutline&,
                          PageEvent& event) {
    event.text = fields.at("text");
    std::string error = numberField(fields, "device", INT32_MIN, event.device);
    // The first error wins: the index is read only when the device was a number.
    return error.empty() ? numberField(fields, "index", INT32_MIN, event.number) : error;
}

std::string readQuery(const std::map<std::string, std::string>& fields, const PanelOutline&,
                      PageEvent& event) {
    event.text = fields.at("text");
    return "";
}

std::string readTick(const std::map<std::string, std::string>& fields, const PanelOutline&,
                     PageEvent& event) {
    // The least value is 0, so a tick cannot carry negative time.
    return numberField(fields, "ms", 0, event.number);
}

// The one table of events. Each name must also stand in the POST route of page_server.cpp, and
// each field a reader takes with at() must be listed as required; "command" is optional, so
// readPress() uses find() for it.
const std::vector<EventForm>& eventForms() {
    static const std::vector<EventForm> forms = {
        {"press", PageEvent::Kind::press, {"panel", "id"}, {"command"}, &readPress},
        {"pick", PageEvent::Kind::pick, {"panel", "id", "entry"}, {}, &readPick},
        {"revertive", PageEvent::Kind::revertive, {"device", "index", "text"}, {}, &readRevertive},
        {"query", PageEvent::Kind::query, {"text"}, {}, &readQuery},
        {"tick", PageEvent::Kind::tick, {"ms"}, {}, &readTick},
    };
    return forms;
}

// Every field is one the form names, each required one is there, and no text
// holds a NUL byte, which no text the host passes can hold.
std::string checkFields(const EventForm& form, const std::map<std::string, std::string>& fields) {
    // Unknown names are looked for before missing ones, so a misspelt "entri" is reported itself
    // rather than as a missing "entry".
    for (const auto& [name, value] : fields) {
        bool known = false;
        for (const auto* list : {&form.required, &form.optional}) {
            for (const char* allowed : *list) {
                known = known || name == allowed;
            }
        }
        if (!known) {
            return "a " + std::string(form.name) + " has no field " + kit::quotedShown(name);
        }
        if (value.find('\0') != std::string::npos) {
            return "field " + kit::quotedShown(name) + " holds a NUL byte";
        }
    }
    for (const char* name : form.required) {
        if (fields.count(name) == 0) {
            return "a " + std::string(form.name) + " needs the field \"" + name + "\"";
        }
    }
    return "";
}

}  // namespace

std::vector<std::string> outlineFields(const PanelOutline& outline) {
    std::vector<std::string> fields;
    // Walks the controls only, so a list has to be among them too or it is lost on the way.
    for (const ControlName& control : outline.controls) {
        fields.push_back(control.panel);
        fields.push_back(control.id);
        fields.emplace_back(outline.lists.count(control) > 0 ? "list" : "control");
    }
    return fields;
}

PanelOutline outlineOfFields(const std::vector<std::string>& fields) {
    PanelOutline outline;
    // Takes whole triples and ignores a rest: seven strings give two controls. The sum on the left
    // keeps an empty vector from wrapping below zero, as size() - 2 would.
    for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
        const ControlName control{fields[at], fields[at + 1]};
        outline.controls.insert(control);
        if (fields[at + 2] == "list") {
            outline.lists.insert(control);
        }
    }
    return outline;
}

FormReading readForm(std::string_view body) {
    FormReading reading;
    std::size_t start = 0;
    // Every piece between the '&'s, the last one too, is a NAME=VALUE pair.
    while (!body.empty() && start <= body.size()) {
        std::size_t end = body.find('&', start);
        end = end == std::string_view::npos ? body.size() : end;
        const std::string_view pair = body.substr(start, end - start);
        // After the last piece start is size + 1, which ends the loop. After a closing '&' it
        // equals the size, so "a=1&" runs once more on an empty piece and is refused.
        start = end + 1;
        const std::size_t equals = pair.find('=');
        std::string name;
        std::string value;
        // The pair is split at its first '=' before decoding, so %26 and %3D stay data: "a=b=c"
        // gives the value "b=c" and "a=" an empty one, while "=b" has no name and is refused.
        if (equals == std::string_view::npos || equals == 0 ||
            !decodeFormText(pair.substr(0, equals), name) ||
            !decodeFormText(pair.substr(equals + 1), value)) {
            reading.error = "the body is not NAME=VALUE pairs joined by & with %XX escapes: " +
                            kit::briefQuoted(pair, 40);
            return reading;
        }
        // emplace() keeps the first value and reports false for a second. Fields read before an
        // error stay in the reading, so the error must be looked at first.
        if (!reading.fields.emplace(name, std::move(value)).second) {
            reading.error = "field " + kit::quotedShown(name) + " is given twice";
            return reading;
        }
    }
    return reading;
}

PageEventReading readPageEvent(std::string_view kind,
                               const std::map<std::string, std::string>& fields,
                               const PanelOutline& outline) {
    PageEventReading reading;
    for (const EventForm& form : eventForms()) {
        if (kind != form.name) {
            continue;
        }
        reading.event.kind = form.kind;
        reading.error = checkFields(form, fields);
        // A reader may run only on fields that passed the check.
        if (reading.error.empty()) {
            reading.error = form.read(fields, outline, reading.event);
        }
        return reading;
    }
    reading.error = "no event " + kit::quotedShown(kind);
    return reading;
}

}  // namespace vorn::panelhost
