// The trace: every event the host delivers, every command and hand-back the
// panel sends, every reply, and every breach of the plug-in contract, one
// line each, as text for a person or as one JSON object per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/shown_text.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

enum class TraceStyle {
    full,   // every line
    quiet,  // violations, notes, failures, state and the summary
    json,   // every line, as one JSON object per line
    none,   // nothing: the checks of validate read the host's findings directly
};

enum class TraceKind {
    host,       // the host calls into the panel: [host]
    command,    // the panel sends a command: [panel]
    reply,      // the host's reply to it: [reply]
    release,    // the panel hands a reply back: [back]
    answer,     // what callback() returned: [answer]
    violation,  // a breach of the plug-in contract: !!
    note,       // something the host did not understand or could not do: --
    state,      // what the host holds, on request: [state]
    failure,    // a script or check that failed: FAIL
    error,      // a line of a script or of the prompt that cannot be read: FILE:LINE: error:
    info,       // anything else worth a line
};

// One member of a JSON trace object: its key and its value, in one of the
// forms below.
struct TraceField {
    struct Text {
        std::string value;
    };
    struct Null {};
    struct Number {
        std::int64_t value = 0;
    };
    struct Boolean {
        bool value = false;
    };
    // A list of texts, as a JSON array.
    struct Texts {
        std::vector<std::string> values;
    };
    using Value = std::variant<Text, Null, Number, Boolean, Texts>;

    static TraceField text(std::string key, std::string_view value);
    // A text that may be null, as a host text pointer may be.
    static TraceField textOrNull(std::string key, const char* value);
    static TraceField number(std::string key, std::int64_t value);
    static TraceField boolean(std::string key, bool value);
    static TraceField texts(std::string key, std::vector<std::string> values);

    std::string key;
    Value value;
};

class Trace {
  public:
    // The trace goes to `out`; what it tells about the run (errors,
    // failures, summaries) to `messages`, apart from the trace, but to `out`
    // too under --json, so that tools read one stream. Lines for a person
    // are coloured by what they tell where their stream is a terminal that
    // may show colour (text/terminal_colour.h).
    Trace(std::FILE* out, std::FILE* messages, TraceStyle style)
        : out_(out),
          messages_(style == TraceStyle::json ? out : messages),
          style_(style),
          colour_(coloured(out, style)),
          messageColour_(coloured(messages_, style)) {}

    TraceStyle style() const noexcept { return style_; }

    // One line: `human` after the kind's marker for a person; {"type": kind,
    // fields...} for --json.
    void write(TraceKind kind, std::string_view human, std::initializer_list<TraceField> fields);
    void write(TraceKind kind, std::string_view human, const std::vector<TraceField>& fields);
    // A line whose JSON holds only its text, as a finding's: the same words
    // in both forms.
    void writeText(TraceKind kind, std::string_view text);
    // A message about the run, as a summary, in a tone of its own rather
    // than its kind's (a summary that tells a failure).
    void writeMessage(TraceKind kind, Tone tone, std::string_view human,
                      const std::vector<TraceField>& fields);
    // Lines written so far, of any kind shown or not; and those printed.
    std::uint64_t lines() const noexcept { return lines_; }
    std::uint64_t printedLines() const noexcept { return printed_; }

    // Called around each line that is printed, so a prompt can clear and
    // redraw the line being edited.
    void setAroundOutput(std::function<void(bool before)> around) { around_ = std::move(around); }

    // From now on the lines printed are kept, not written, until
    // takeHeld() gives them, their line ends included: a summary that a
    // parent prints with what it adds.
    void hold() noexcept { holding_ = true; }
    std::string takeHeld();

    // Sees every line in its form for a person, whatever the style shows.
    using Tap = std::function<void(TraceKind kind, const std::string& line)>;
    void setTap(Tap tap) { tap_ = std::move(tap); }

  private:
    static bool coloured(std::FILE* stream, TraceStyle style) {
        return style != TraceStyle::json && style != TraceStyle::none && colourWanted(stream);
    }

    template <class Fields>
    void writeLine(TraceKind kind, Tone tone, bool message, std::string_view human,
                   const Fields& fields);

    std::FILE* out_;
    std::FILE* messages_;
    TraceStyle style_;
    bool colour_;
    bool messageColour_;
    std::uint64_t lines_ = 0;
    std::uint64_t printed_ = 0;
    std::function<void(bool)> around_;
    Tap tap_;
    bool holding_ = false;
    std::string held_;
};

// What a line of `kind` starts with in the form for a person.
const char* markerOf(TraceKind kind) noexcept;

// Whether a line of `kind` tells about the run rather than traces it: an
// error of the input or a failure.
bool isMessage(TraceKind kind) noexcept;

// The tone a line of `kind` is shown in: failures and violations as
// failures, notes as notes.
Tone toneOf(TraceKind kind) noexcept;

// How panel texts are shown in the trace and in messages.
using kit::briefQuoted;
using kit::quotedShown;
using kit::shown;

const char* kindName(TraceKind kind) noexcept;

}  // namespace vorn::panelhost
