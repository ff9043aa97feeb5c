// The known word nearest to one mistyped, for "did you mean ...?".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// The edits that turn `from` into `to`: a character inserted, removed or
// replaced, or two neighbours swapped, each one edit.
std::size_t editDistance(std::string_view from, std::string_view to);

// The one word of `known` that `word` is a mistyping of: the nearest, within
// an edit per three characters (at least one) and keeping some of it; else
// the only one it begins. The dashes of options are no part of a word. A
// word is no mistyping of itself: `word` as it is in `known` gives none.
std::optional<std::string> nearestWord(std::string_view word,
                                       const std::vector<std::string>& known);

// "; did you mean "NEAREST"?" where `word` is a mistyping of a word of
// `known`, else `otherwise`: the one suggestion of every message that
// tells a mistyped name (a command, an option, a check, a verb).
std::string didYouMean(std::string_view word, const std::vector<std::string>& known,
                       const std::string& otherwise);

}  // namespace vorn::panelhost
