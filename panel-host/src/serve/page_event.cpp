/*
 * Turns a page's form-encoded request into a host event, and outlines and events into records and
 * back. A request passes through readForm, which splits and decodes the body, then through
 * readPageEvent, which finds the kind in the table of eventForms, lets checkFields compare the
 * fields with it, and calls that kind's reader. The readers depend on this order, since they fetch
 * required fields without looking whether they exist. Errors travel as text: an empty error means
 * success. Nothing here keeps state between calls except the constant table.
 */
#include "serve/page_event.h"

#include <climits>
#include <optional>
#include <vector>

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "script/script_writer.h"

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
            // Both digits must lie within the text: in "%41" the last index is 2 and passes, while
            // "%4" has only two characters and is refused.
            if (i + 2 >= text.size()) {
                return false;
            }
            const std::optional<int> high = kit::hexDigit(text[i + 1]);
            const std::optional<int> low = kit::hexDigit(text[i + 2]);
            if (!high || !low) {
                return false;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not looked at again, so
            // "%2B" stays a plus sign and does not become a space.
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
        }
    }
    return true;
}

using Fields = std::map<std::string, std::string>;

PageEventReading refused(std::string error) {
    return PageEventReading{std::nullopt, std::move(error)};
}

PageEventReading readAs(HostEvent event) {
    return PageEventReading{std::move(event), std::string()};
}

// How each event is read: the fields it must have, those it may have, and
// the reader that builds it.
struct EventForm {
    const char* name;
    std::vector<const char*> required;
    std::vector<const char*> optional;
    // Called only after checkFields has passed, so at() on a required field cannot throw; an
    // optional one has to be looked up with find().
    PageEventReading (*read)(const Fields& fields, const PanelOutline& outline);
};

// The field `name` as a whole number from `least` up; nullopt, with `error`
// set, when it is none.
std::optional<std::int32_t> numberField(const Fields& fields, const char* name, std::int32_t least,
                                        std::string& error) {
    // Throws if the field is absent, so `name` must be one that the form requires.
    const std::string& text = fields.at(name);
    const std::optional<std::int32_t> value = kit::wholeNumber(text, least, INT32_MAX);
    if (!value) {
        error = kit::notAWholeNumber(name, text, least, INT32_MAX);
    }
    return value;
}

PageEventReading readPress(const Fields& fields, const PanelOutline& outline) {
    const std::string& panel = fields.at("panel");
    const std::string& id = fields.at("id");
    // Panel and id are looked up together: an id that exists only on another panel is refused.
    if (outline.controls.count(ControlName{panel, id}) == 0) {
        return refused("the host holds no control " + kit::quotedShown(id) + " on panel " +
                       kit::quotedShown(panel));
    }
    // A press without a command is delivered with an empty one.
    const auto command = fields.find("command");
    return readAs(
        event::Button::plain(panel, id, command == fields.end() ? std::string() : command->second));
}

PageEventReading readPick(const Fields& fields, const PanelOutline& outline) {
    const std::string& panel = fields.at("panel");
    const std::string& id = fields.at("id");
    if (outline.lists.count(ControlName{panel, id}) == 0) {
        return refused("the host knows no list " + kit::quotedShown(id) + " on panel " +
                       kit::quotedShown(panel));
    }
    std::string error;
    const std::optional<std::int32_t> entry = numberField(fields, "entry", INT32_MIN, error);
    if (!entry) {
        return refused(error);
    }
    // The command is built from the number read, not from the text sent, so the page cannot put
    // other text into it. An entry of 3 gives "index=3".
    return readAs(event::Button::plain(panel, id, pickCommand(std::to_string(*entry))));
}

// Device is read before index, and the first that is no number gives the error. The numbers are
// not compared with the outline, and the text passes on as it is, even when empty.
PageEventReading readRevertive(const Fields& fields, const PanelOutline&) {
    std::string error;
    const std::optional<std::int32_t> device = numberField(fields, "device", INT32_MIN, error);
    if (!device) {
        return refused(error);
    }
    const std::optional<std::int32_t> index = numberField(fields, "index", INT32_MIN, error);
    if (!index) {
        return refused(error);
    }
    return readAs(event::Revertive{*device, *index, fields.at("text")});
}

PageEventReading readRoute(const Fields& fields, const PanelOutline& outline) {
    std::string error;
    std::int32_t numbers[3] = {};
    const char* const names[3] = {"device", "destination", "source"};
    // The order of names fixes the slots used below: 0 is the device, 1 the destination, 2 the
    // source. The first bad number ends the reading.
    for (std::size_t at = 0; at < 3; ++at) {
        const std::optional<std::int32_t> number = numberField(fields, names[at], INT32_MIN, error);
        if (!number) {
            return refused(error);
        }
        numbers[at] = *number;
    }
    const event::Route route{numbers[0], numbers[1], numbers[2]};
    // problemOf returns its complaint as text, and an empty one lets the route through.
    error = outline.crosspoints.problemOf(route.device, route.destination, route.source);
    return error.empty() ? readAs(route) : refused(error);
}

PageEventReading readQuery(const Fields& fields, const PanelOutline&) {
    return readAs(event::Query{fields.at("text")});
}

PageEventReading readTick(const Fields& fields, const PanelOutline&) {
    std::string error;
    // The lower bound of 0 refuses a negative tick, where the other numbers may be negative.
    const std::optional<std::int32_t> ms = numberField(fields, "ms", 0, error);
    return ms ? readAs(event::Tick{*ms}) : refused(error);
}

// The table is built at the first call and then shared; C++ makes that initialization thread-safe,
// and nothing changes it afterwards. A new kind of event needs a row here and a reader, and its
// required fields must include each one the reader fetches with at().
const std::vector<EventForm>& eventForms() {
    static const std::vector<EventForm> forms = {
        {"press", {"panel", "id"}, {"command"}, &readPress},
        {"pick", {"panel", "id", "entry"}, {}, &readPick},
        {"revertive", {"device", "index", "text"}, {}, &readRevertive},
        {"route", {"device", "destination", "source"}, {}, &readRoute},
        {"query", {"text"}, {}, &readQuery},
        {"tick", {"ms"}, {}, &readTick},
    };
    return forms;
}

// Every field is one the form names, each required one is there, and no text
// holds a NUL byte, which no text the host passes can hold.
std::string checkFields(const EventForm& form, const Fields& fields) {
    // Unknown fields are looked for before missing ones, in the map's sorted order. A tick sent
    // with only "x" is therefore told that it has no such field, not that it needs "ms".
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

// Writes a flat list, three fields to an entry, with the kind last. Router 5 with a source 2
// becomes "5", "", "router", "5", "2", "source". The empty middle field keeps the routers' entries
// at three, which outlineOfFields needs to stay in step.
std::vector<std::string> outlineFields(const PanelOutline& outline) {
    std::vector<std::string> fields;
    for (const ControlName& control : outline.controls) {
        fields.push_back(control.panel);
        fields.push_back(control.id);
        // Lists are written only as a mark on a control, so a list that is not also in `controls`
        // does not reach the record.
        fields.emplace_back(outline.lists.count(control) > 0 ? "list" : "control");
    }
    const KnownCrosspoints& known = outline.crosspoints;
    for (const std::int32_t device : known.routers) {
        fields.insert(fields.end(), {std::to_string(device), "", "router"});
    }
    for (const auto* ends : {&known.destinations, &known.sources}) {
        for (const auto& [device, index] : *ends) {
            // The kind is told by the address of the set being walked, since both sets hold the
            // same sort of pair.
            fields.insert(fields.end(), {std::to_string(device), std::to_string(index),
                                         ends == &known.sources ? "source" : "destination"});
        }
    }
    return fields;
}

PanelOutline outlineOfFields(const std::vector<std::string>& fields) {
    PanelOutline outline;
    KnownCrosspoints& known = outline.crosspoints;
    // Steps by whole entries and drops an incomplete tail: of 7 fields, those at 0 to 2 and 3 to 5
    // are read and the last is left out.
    for (std::size_t at = 0; at + 2 < fields.size(); at += 3) {
        // Only the third field decides the kind, so a control may itself be called "router"
        // without being taken for one.
        const std::string& kind = fields[at + 2];
        if (kind == "router" || kind == "destination" || kind == "source") {
            const std::optional<std::int32_t> device = kit::wholeNumber<std::int32_t>(fields[at]);
            const std::optional<std::int32_t> index =
                kit::wholeNumber<std::int32_t>(fields[at + 1]);
            // A router needs the device alone, as its index field is empty. Entries whose needed
            // numbers cannot be read are left out without an error.
            if (device && kind == "router") {
                known.routers.insert(*device);
            } else if (device && index) {
                (kind == "source" ? known.sources : known.destinations).emplace(*device, *index);
            }
            continue;
        }
        const ControlName control{fields[at], fields[at + 1]};
        // A list goes into both sets, matching outlineFields, which finds lists by walking the
        // controls.
        outline.controls.insert(control);
        if (kind == "list") {
            outline.lists.insert(control);
        }
    }
    return outline;
}

// An empty body gives no fields and no error. On an error the fields read before it stay in the
// result, so callers must look at `error` first.
FormReading readForm(std::string_view body) {
    FormReading reading;
    std::size_t start = 0;
    // Every piece between the '&'s, the last one too, is a NAME=VALUE pair.
    while (!body.empty() && start <= body.size()) {
        std::size_t end = body.find('&', start);
        end = end == std::string_view::npos ? body.size() : end;
        const std::string_view pair = body.substr(start, end - start);
        // After the last pair this is size + 1, which ends the loop. After a trailing '&' it
        // equals the size, so "a=1&" goes round once more with an empty pair and is refused.
        start = end + 1;
        // Only the first '=' divides the pair: "a=b=c" gives the value "b=c", and "a=" an empty
        // one. It is sought before decoding, so an escaped "%3D" can stand in a name.
        const std::size_t equals = pair.find('=');
        std::string name;
        std::string value;
        if (equals == std::string_view::npos || equals == 0 ||
            !decodeFormText(pair.substr(0, equals), name) ||
            !decodeFormText(pair.substr(equals + 1), value)) {
            reading.error = "the body is not NAME=VALUE pairs joined by & with %XX escapes: " +
                            kit::briefQuoted(pair, 40);
            return reading;
        }
        // Names are compared as decoded, so "%61=1&a=2" gives "a" twice and is refused; emplace
        // leaves the first value in place.
        if (!reading.fields.emplace(name, std::move(value)).second) {
            reading.error = "field " + kit::quotedShown(name) + " is given twice";
            return reading;
        }
    }
    return reading;
}

PageEventReading readPageEvent(std::string_view kind, const Fields& fields,
                               const PanelOutline& outline) {
    for (const EventForm& form : eventForms()) {
        if (kind != form.name) {
            continue;
        }
        // The fields are checked before the reader runs, because its at() calls would throw on a
        // missing one.
        std::string error = checkFields(form, fields);
        return error.empty() ? form.read(fields, outline) : refused(std::move(error));
    }
    return refused("no event " + kit::quotedShown(kind));
}

std::string eventRecordOf(const HostEvent& event) {
    // An event for which scriptLine gives no line becomes an empty record, so callers can tell it
    // by its emptiness.
    return scriptLine(event).value_or(std::string());
}

EventReading eventOfRecord(std::string_view record) {
    return ScriptRunner::eventOf(record);
}

}  // namespace vorn::panelhost
