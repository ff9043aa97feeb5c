#include "diff/diff_report.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "diff/first_difference.h"
#include "exit_codes.h"
#include "host/trace.h"
#include "kit/shown_text.h"
#include "text/counted.h"
#include "text/json.h"

namespace vorn::panelhost {

namespace {

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Where an event came: "start-up", or "FILE:LINE: LINE'S TEXT".
std::string placeOf(const SessionEvent& event) {
    const std::string where = kit::shown(event.where.text());
    return event.where.line > 0 ? where + ": " + kit::shown(event.source) : where;
}

const SessionEvent* eventAt(const PlayedBuild& build, std::size_t index) {
    return index < build.events.size() ? &build.events[index] : nullptr;
}

// The event at `index` of the old build, or of the new where the old had
// none, for where it came; null at the end.
const SessionEvent* eitherEventAt(const PlayedBuild& oldBuild, const PlayedBuild& newBuild,
                                  std::size_t index) {
    const SessionEvent* event = eventAt(oldBuild, index);
    return event != nullptr ? event : eventAt(newBuild, index);
}

// The first of the events shown before the one at `index`.
std::size_t firstShownBefore(std::size_t index) {
    return index > kEventsShownBefore ? index - kEventsShownBefore : 0;
}

// "the session ended: HOW", and the calls refused after it, where it ended
// in event `index`.
std::string endingLines(const PlayedBuild& build, std::size_t index, const std::string& indent) {
    if (!build.endsIn(index)) {
        return "";
    }
    std::string text =
        indent + (build.ending.empty()
                      ? "the session ended with exit code " + std::to_string(build.exitCode)
                      : "the session ended: " + kit::shown(build.ending));
    text += "\n";
    for (const std::string& words : build.refusedCalls) {
        text += indent + markerOf(TraceKind::violation) + kit::shown(words) + "\n";
    }
    return text;
}

// No line of an event marked.
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// The lines of an event's trace, each indented; the one at `marked`, where
// the builds part, marked "> " instead. The mark is a plain number, not an
// optional one: GCC's code for an optional compared with a number reads its
// empty value, which valgrind reports.
std::string eventLines(const SessionEvent& event, std::size_t marked = kNoLine) {
    std::string text;
    const std::vector<std::string> lines = event.traceLines();
    for (std::size_t at = 0; at < lines.size(); ++at) {
        text += (at == marked ? "  > " : "    ") + kit::shown(lines[at]) + "\n";
    }
    return text;
}

// One build's side of the difference: its event, or that it had none where
// the other had one, and how its session ended there.
std::string sideText(const char* side, const PlayedBuild& build, const PlayedBuild& other,
                     std::size_t index) {
    std::string text = std::string(side) + ": " + kit::shown(build.library) + "\n";
    if (const SessionEvent* event = eventAt(build, index)) {
        text += eventLines(*event, firstDifferentLine(build, other, index).value_or(kNoLine));
    } else if (eventAt(other, index) != nullptr) {
        text += "    no event " + std::to_string(index + 1) + "\n";
    }
    return text + endingLines(build, index, "    ");
}

std::string beforeText(const PlayedBuild& build, std::size_t index) {
    const std::size_t first = firstShownBefore(index);
    if (first == index) {
        return "";
    }
    std::string text = "the events before it, the same in both:\n";
    for (std::size_t at = first; at < index; ++at) {
        const SessionEvent& event = build.events[at];
        text += "  event " + std::to_string(at + 1) + ", " + placeOf(event) + "\n";
        text += eventLines(event);
    }
    return text;
}

// "at event 3, source-pick.script:2: pick 5", or "at the end, after 3 events".
std::string differenceHeading(const PlayedBuild& oldBuild, const PlayedBuild& newBuild,
                              std::size_t index) {
    const SessionEvent* event = eitherEventAt(oldBuild, newBuild, index);
    if (event == nullptr) {
        return "at the end, after " + counted(index, "event");
    }
    return "at event " + std::to_string(index + 1) + ", " + placeOf(*event);
}

// JSON.

std::string jsonTexts(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (const std::string& text : texts) {
        json += (json.size() > 1 ? "," : "") + jsonString(text);
    }
    return json + "]";
}

std::string jsonTrace(const SessionEvent& event) {
    return jsonTexts(event.traceLines());
}

std::string jsonPlace(const SessionEvent& event, std::size_t index) {
    return "\"event\":" + std::to_string(index + 1) + ",\"file\":" + jsonString(event.where.file) +
           ",\"line\":" + std::to_string(event.where.line) +
           ",\"source\":" + jsonString(event.source);
}

std::string jsonSide(const PlayedBuild& build, std::size_t index) {
    const SessionEvent* event = eventAt(build, index);
    const std::string ending = build.endingIn(index);
    return "{\"library\":" + jsonString(build.library) +
           ",\"trace\":" + (event != nullptr ? jsonTrace(*event) : std::string("null")) +
           ",\"ended\":" + (ending.empty() ? std::string("null") : jsonString(ending)) +
           ",\"refusedCalls\":" + jsonTexts(build.refusedCalls) +
           ",\"exit\":" + std::to_string(build.exitCode) + "}";
}

std::string jsonBefore(const PlayedBuild& build, std::size_t index) {
    const std::size_t first = firstShownBefore(index);
    std::string json = "[";
    for (std::size_t at = first; at < index; ++at) {
        const SessionEvent& event = build.events[at];
        json += (at > first ? "," : "") + ("{" + jsonPlace(event, at) + ",\"trace\":") +
                jsonTrace(event) + "}";
    }
    return json + "]";
}

std::string jsonDifference(const PlayedBuild& oldBuild, const PlayedBuild& newBuild,
                           std::size_t index) {
    const SessionEvent* event = eitherEventAt(oldBuild, newBuild, index);
    const std::string place = event != nullptr ? jsonPlace(*event, index)
                                               : "\"event\":" + std::to_string(index + 1) +
                                                     ",\"file\":\"end\",\"line\":0,\"source\":\"\"";
    const std::optional<std::size_t> line = firstDifferentLine(oldBuild, newBuild, index);
    return "{\"agree\":false," + place +
           ",\"differentLine\":" + (line ? std::to_string(*line + 1) : std::string("null")) +
           ",\"before\":" + jsonBefore(oldBuild, index) + ",\"old\":" + jsonSide(oldBuild, index) +
           ",\"new\":" + jsonSide(newBuild, index) + ",\"exit\":" + std::to_string(kExitFailed) +
           "}\n";
}

}  // namespace

void writeAgreement(const PlayedBuild& oldBuild, bool json) {
    const std::size_t events = oldBuild.events.size();
    if (json) {
        print("{\"agree\":true,\"events\":" + std::to_string(events) +
              ",\"exit\":" + std::to_string(kExitPassed) + "}\n");
        return;
    }
    print("panel-host: the two builds agree on " + counted(events, "event") + "\n");
}

void writeDifference(const PlayedBuild& oldBuild, const PlayedBuild& newBuild, std::size_t event,
                     bool json) {
    if (json) {
        print(jsonDifference(oldBuild, newBuild, event));
        return;
    }
    const std::string heading = differenceHeading(oldBuild, newBuild, event);
    print(beforeText(oldBuild, event) + "the first difference, " + heading + ":\n" +
          sideText("old", oldBuild, newBuild, event) + sideText("new", newBuild, oldBuild, event) +
          "panel-host: the two builds differ " + heading + "\n");
}

}  // namespace vorn::panelhost
