// The verbs of the script language as their tables hold them: each with its
// name, form, what it does, its kind, what it takes after it, and the
// handler of ScriptRunner that carries it out. The everyday verbs stand in
// script.cpp, the verbs that replay what validate delivered in
// replay_verbs.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/script.h"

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

struct ScriptRunner::Verb {
    const char* name;
    const char* form;
    const char* what;
    VerbKind kind;
    VerbArguments takes;
    Outcome (ScriptRunner::*run)(const Line& line);
    // What is wrong with the line's arguments that can be told without the
    // panel (the forms of its numbers and texts); empty when nothing is.
    // Null: nothing beyond the number of its words. A handler runs only on
    // a line its check passed.
    std::string (*check)(const Line& line) = nullptr;
};

// What the checks share: what is wrong with a number or a TEXT of `form`,
// empty when nothing is.
std::string numberProblem(std::string_view word, const char* form, std::int32_t least);
std::string textProblem(std::string_view rest, const char* form, bool required);
// A number that numberProblem found good.
std::int32_t checkedNumber(std::string_view word);

}  // namespace vorn::panelhost
