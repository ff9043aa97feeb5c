/*
 * Picks at most one known word to suggest for a mistyped one. didYouMean puts the answer of
 * nearestWord into words; nearestWord measures each candidate with editDistance, dashes stripped,
 * and gathers on the same pass the candidates that the typed text begins. A single nearest word
 * wins, and the begun words count only when there is none.
 */
#include "text/nearest_word.h"

#include <algorithm>

namespace vorn::panelhost {

std::size_t editDistance(std::string_view from, std::string_view to) {
    // Rows of the table of distances between the prefixes: the two before
    // the one being filled, for a swap of neighbours.
    std::vector<std::size_t> beforeLast(to.size() + 1);
    std::vector<std::size_t> last(to.size() + 1);
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t replace = last[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
            // A swap of neighbours builds on the distance two rows up and two columns back, so
            // both indexes must be past 1.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
            }
        }
        // Rotates the three rows without copying: the finished row becomes last, and the oldest
        // becomes scratch to be overwritten.
        beforeLast.swap(last);
        last.swap(row);
    }
    return last[to.size()];
}

namespace {

// The name without the dashes of an option, which a mistyping keeps.
std::string_view bare(std::string_view word) {
    while (!word.empty() && word.front() == '-') {
        word.remove_prefix(1);
    }
    return word;
}

}  // namespace

std::optional<std::string> nearestWord(std::string_view word,
                                       const std::vector<std::string>& known) {
    const std::string_view typed = bare(word);
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::optional<std::string> nearest;
    // One past the limit, so the first candidate must be within it: 6 letters allow 2 edits, 2
    // letters allow 1. A tie noted at this starting value does no harm while nearest is empty.
    std::size_t nearestDistance = allowed + 1;
    bool tie = false;
    std::vector<std::string> begun;
    for (const std::string& candidate : known) {
        if (candidate == word) {
            return std::nullopt;
        }
        const std::size_t distance = editDistance(typed, bare(candidate));
        if (distance >= typed.size()) {
            // Nothing of the word is kept: "-x" is no mistyping of "-h".
        } else if (distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
            tie = false;
        } else if (distance == nearestDistance) {
            tie = true;
        }
        if (typed.size() >= 2 && bare(candidate).substr(0, typed.size()) == typed) {
            begun.push_back(candidate);
        }
    }
    // On a tie the begun words decide: "cat" is one edit from both "bat" and "cats", but begins
    // only "cats".
    if (nearest && !tie) {
        return nearest;
    }
    if (begun.size() == 1) {
        return begun.front();
    }
    return std::nullopt;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& known,
                       const std::string& otherwise) {
    const std::optional<std::string> nearest = nearestWord(word, known);
    return nearest ? "; did you mean \"" + *nearest + "\"?" : otherwise;
}

}  // namespace vorn::panelhost
