// The verbs of the script language as their tables hold them: each with its
// name, form, what it does, its kind, what it takes after it, and what it
// does with its line: a verb that delivers a host event reads the line into
// the event, any other has a handler of ScriptRunner that carries it out.
// The everyday verbs stand in script.cpp, the verbs that replay what
// validate delivered in replay_verbs.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "script/script.h"
#include "text/line_words.h"

namespace vorn::panelhost {

// Whether a verb is a host event, or a check or a look at the host.
enum class VerbKind { event, check };

// What a verb takes after it: words, from `least` to `most`, or the rest of
// the line as it stands (a TEXT, or the numbers and TEXT of a revertive).
struct VerbArguments {
    bool asWords = false;
    std::size_t least = 0;
    std::size_t most = 0;

    static constexpr VerbArguments none() { return VerbArguments{true, 0, 0}; }
    static constexpr VerbArguments words(std::size_t least, std::size_t most) {
        return VerbArguments{true, least, most};
    }
    static constexpr VerbArguments rest() { return VerbArguments{false, 0, 0}; }
};

// How a verb that delivers a host event reads its line, once: into the
// event, or into what is wrong with the line. What only the host knows (the
// shown panel of a press or a pick) is not the line's: ScriptRunner fills it
// in before it delivers the event.
using EventReader = EventReading (*)(const ScriptRunner::Line& line);

// How any other verb carries out its line: its handler, which runs only on
// a line its check passed; and the check, what is wrong with the line's
// arguments that can be told without the panel (the forms of its numbers and
// texts), empty when nothing is (null: nothing beyond the number of its
// words).
struct LineHandler {
    ScriptRunner::Outcome (ScriptRunner::*run)(const ScriptRunner::Line& line);
    std::string (*check)(const ScriptRunner::Line& line) = nullptr;
};

struct ScriptRunner::Verb {
    const char* name;
    const char* form;
    const char* what;
    VerbKind kind;
    VerbArguments takes;
    std::variant<EventReader, LineHandler> does;
};

// What the readers share: a number from `least` up, or a TEXT (`required`
// or not), of a line of `form`, as the line gives it, or what is wrong with
// it.
struct NumberReading {
    std::optional<std::int32_t> value;
    std::string problem;  // empty when the number was read
};
NumberReading readNumber(std::string_view word, const char* form, std::int32_t least);
struct TextReading {
    LineText text;
    std::string problem;  // empty when the text was read
};
TextReading readTextArgument(std::string_view rest, const char* form, bool required);
std::string textProblem(std::string_view rest, const char* form, bool required);

// The readings of an event line.
EventReading eventRead(HostEvent event);
EventReading lineProblem(std::string problem);

}  // namespace vorn::panelhost
