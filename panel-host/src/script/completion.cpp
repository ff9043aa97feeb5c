/*
 * Works out what can complete the text before the cursor and where the replaced word begins.
 * `completeLine` first asks whether the line is an `expect` line, whose text is completed as a
 * whole, blanks included. Otherwise it cuts off the last word, splits what stands before it, and
 * lets `wordsAt` choose words by verb and position. Words are matched in their written form, then
 * sorted and rid of duplicates. The facility's words are gathered beforehand by `facilityWordsOf`,
 * and `commonStart` gives the part that a list of candidates shares.
 */
#include "script/completion.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "kit/numbers.h"
#include "text/line_words.h"

namespace vorn::panelhost {

namespace {

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// A word as a line holds it: between double quotes when it has a blank or a
// quote, or starts a comment.
std::string writtenWord(const std::string& word) {
    // An empty word is not plain either: without its quotes it would vanish from the line.
    const bool plain =
        !word.empty() && word.front() != '#' && word.find_first_of(" \t\r\"") == std::string::npos;
    return plain ? word : "\"" + word + "\"";
}

// The words that may stand at `position` (0 is the first after the verb).
std::vector<std::string> wordsAt(const std::vector<std::string>& before, std::size_t position,
                                 const std::vector<std::string>& verbs,
                                 const std::vector<ControlState>& controls,
                                 const std::optional<std::string>& shownPanel,
                                 const FacilityWords& facility) {
    // `before` must not be empty. Its first word is the verb, so the argument at position n stands
    // at `before[n + 1]`.
    const std::string& verb = before.front();
    std::vector<std::string> words;
    if (verb == "help" && position == 0) {
        return verbs;
    }
    if (verb == "pick" && position == 0) {
        return facility.pickEntries;
    }
    if ((verb == "revertive" || verb == "route") && position == 0) {
        return facility.routerDevices;
    }
    const bool panelFirst = verb == "button" || verb == "expect-state";
    // The position is tested before `before[1]` or `before[2]` is read, which keeps the reads
    // within the words typed. A panel is added once for each of its controls; `completeLine` drops
    // the repeats.
    for (const ControlState& control : controls) {
        if (verb == "press" && position == 0 && (!shownPanel || control.panel == *shownPanel)) {
            words.push_back(control.id);
        } else if (panelFirst && position == 0) {
            words.push_back(control.panel);
        } else if (panelFirst && position == 1 && control.panel == before[1]) {
            words.push_back(control.id);
        } else if (verb == "expect-state" && position == 2 && control.panel == before[1] &&
                   control.id == before[2]) {
            for (const auto& property : control.properties) {
                words.push_back(property.first + "=");
            }
        }
    }
    return words;
}

// Numbers (list entries, devices) in the order of their values, before any
// other word.
bool comesBefore(const std::string& one, const std::string& other) {
    // As plain text "10" would come before "9"; as numbers 9 comes first. When just one of the two
    // is a number it goes first, and two other words compare as text.
    const std::optional<std::int64_t> oneNumber = kit::wholeNumber<std::int64_t>(one);
    const std::optional<std::int64_t> otherNumber = kit::wholeNumber<std::int64_t>(other);
    if (oneNumber && otherNumber) {
        return *oneNumber < *otherNumber;
    }
    return oneNumber.has_value() != otherNumber.has_value() ? oneNumber.has_value() : one < other;
}

// The TEXT after "expect " at the start of `beforeCursor`; nullopt for
// any other line.
std::optional<std::size_t> expectTextStart(std::string_view beforeCursor) {
    const std::size_t verbStart = beforeCursor.find_first_not_of(" \t");
    constexpr std::string_view kVerb = "expect";
    // A line shorter than the verb compares as unequal, so "exp" is left to be completed as a
    // verb.
    if (verbStart == std::string_view::npos ||
        beforeCursor.compare(verbStart, kVerb.size(), kVerb) != 0) {
        return std::nullopt;
    }
    const std::size_t after = verbStart + kVerb.size();
    // A blank has to follow, which keeps `expect-state` out, and also a bare "expect" with the
    // cursor right behind it.
    if (after >= beforeCursor.size() || !isBlankChar(beforeCursor[after])) {
        return std::nullopt;
    }
    // For "  expect  ab" the verb starts at 2 and ends before 8, and the text starts at 10. With
    // nothing but blanks after the verb the text starts at the end of the line, and its empty
    // beginning matches every command.
    const std::size_t textStart = beforeCursor.find_first_not_of(" \t", after);
    return textStart == std::string_view::npos ? beforeCursor.size() : textStart;
}

// The commands not yet expected, as an expect line writes them, that start
// with the TEXT typed so far.
Completion completeExpectation(std::string_view beforeCursor, std::size_t textStart,
                               const std::vector<std::string>& unexpected) {
    Completion completion;
    completion.wordStart = textStart;
    const std::string_view partial = beforeCursor.substr(textStart);
    for (const std::string& command : unexpected) {
        std::string written = writtenText(command);
        // The search through the candidates drops repeated commands while keeping the order of
        // `unexpected`, which sorting would lose.
        if (written.compare(0, partial.size(), partial) == 0 &&
            std::find(completion.candidates.begin(), completion.candidates.end(), written) ==
                completion.candidates.end()) {
            completion.candidates.push_back(std::move(written));
        }
    }
    return completion;
}

}  // namespace

FacilityWords facilityWordsOf(const Facility& facility,
                              const std::optional<ListControl>& shownList) {
    FacilityWords words;
    // Without a shown list the entries stay empty, so `pick` gets no candidates; the router
    // devices are still filled in.
    if (shownList) {
        for (const auto& [entry, name] : facility.entriesOf(*shownList)) {
            words.pickEntries.push_back(std::to_string(entry));
            words.entryNames[words.pickEntries.back()] = name;
        }
    }
    for (const auto& router : facility.routers) {
        words.routerDevices.push_back(std::to_string(router.first));
    }
    return words;
}

Completion completeLine(std::string_view beforeCursor, const std::vector<std::string>& verbs,
                        const std::vector<ControlState>& controls,
                        const std::optional<std::string>& shownPanel, const FacilityWords& facility,
                        const std::vector<std::string>& unexpected) {
    if (const std::optional<std::size_t> textStart = expectTextStart(beforeCursor)) {
        return completeExpectation(beforeCursor, *textStart, unexpected);
    }
    Completion completion;
    std::size_t start = beforeCursor.size();
    // Walks back to the last blank. Right after a blank the word is empty and starts at the
    // cursor, so whatever may stand there is offered.
    while (start > 0 && !isBlankChar(beforeCursor[start - 1])) {
        --start;
    }
    completion.wordStart = start;
    const std::string_view partial = beforeCursor.substr(start);
    const LineWords before = splitLine(beforeCursor.substr(0, start));
    // When the words before the cursor cannot be split, there is no telling the verb or the
    // position, so the result has a start but no candidates.
    if (!before.error.empty()) {
        return completion;
    }
    const std::vector<std::string> typed = before.texts();
    // The verb is not counted in the position: "button p1 " gives two typed words and position 1,
    // hence the ids of panel p1. With nothing typed before the word, it is the verb itself.
    std::vector<std::string> words =
        typed.empty() ? verbs
                      : wordsAt(typed, typed.size() - 1, verbs, controls, shownPanel, facility);
    const bool picking = !typed.empty() && typed.front() == "pick";
    for (const std::string& word : words) {
        // Compared as written, so a word that needs quotes matches once its opening quote is
        // typed.
        std::string written = writtenWord(word);
        if (written.compare(0, partial.size(), partial) == 0) {
            // Looked up by the bare word but stored under the written one, by which the candidate
            // is known. The test for `pick` matters because a router device may have the same
            // number as a list entry and must not get its name.
            if (const auto name = facility.entryNames.find(word);
                picking && name != facility.entryNames.end()) {
                completion.descriptions[written] = name->second;
            }
            completion.candidates.push_back(std::move(written));
        }
    }
    // `std::unique` removes equal neighbours alone, so the sort has to come first.
    std::sort(completion.candidates.begin(), completion.candidates.end(), comesBefore);
    completion.candidates.erase(
        std::unique(completion.candidates.begin(), completion.candidates.end()),
        completion.candidates.end());
    return completion;
}

std::string commonStart(const std::vector<std::string>& candidates) {
    if (candidates.empty()) {
        return std::string();
    }
    // Starts with the first candidate and shortens it against the others: "route" and "rows" leave
    // "ro". Once it is empty it stays empty.
    std::string common = candidates.front();
    for (const std::string& candidate : candidates) {
        std::size_t same = 0;
        while (same < common.size() && same < candidate.size() && common[same] == candidate[same]) {
            ++same;
        }
        common.resize(same);
    }
    return common;
}

}  // namespace vorn::panelhost
