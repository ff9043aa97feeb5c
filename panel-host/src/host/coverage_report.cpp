/*
 * Puts the coverage items of a session into words, JSON and flat record fields, and writes them
 * together with a summary line. One table, with a row for each kind it knows, supplies the
 * vocabulary and fixes the order of the kinds in the totals. The record form goes both ways: what
 * coverageFields writes, coverageOfFields turns back into items. Nothing here sorts the items or
 * keeps state between calls, so the lines in words follow the order of the list passed in.
 */
#include "host/coverage_report.h"

#include <cstdint>
#include <optional>

#include "kit/numbers.h"
#include "text/json.h"

namespace vorn::panelhost {

namespace {

// How each kind is told: its name (in JSON and records), its noun in the
// totals (one, and more), and the word of what exercises it.
struct KindWords {
    CoverageKind kind;
    // Also the key in records: kindNamed looks a kind up by this very text, so the writer and the
    // reader of a record must agree on it.
    const char* name;
    const char* noun;
    const char* nouns;
    const char* done;
};

constexpr KindWords kKinds[] = {
    {CoverageKind::control, "control", "control", "controls", "pressed"},
    {CoverageKind::list, "list", "list", "lists", "picked"},
    {CoverageKind::command, "command", "command form", "command forms", "sent"},
    {CoverageKind::reason, "reason", "reason", "reasons", "delivered"},
    {CoverageKind::query, "query", "parent query", "parent queries", "asked"},
    {CoverageKind::timer, "timer", "timer", "timers", "ticked"},
};

const KindWords& wordsOf(CoverageKind kind) {
    for (const KindWords& words : kKinds) {
        if (words.kind == kind) {
            return words;
        }
    }
    // Reached only for a kind without a row; its item would be told as a control, so a new kind
    // needs its row in kKinds.
    return kKinds[0];
}

std::optional<CoverageKind> kindNamed(const std::string& name) {
    for (const KindWords& words : kKinds) {
        if (name == words.name) {
            return words.kind;
        }
    }
    return std::nullopt;
}

// The item as a person reads it: "control 1 Take: pressed 2 times".
std::string itemLine(const CoverageItem& item) {
    const KindWords& words = wordsOf(item.kind);
    const std::string name =
        item.kind == CoverageKind::query ? quotedShown(item.name) : shown(item.name);
    // A control with count 0 reads "never pressed", with 1 "pressed once" and with 2 "pressed 2
    // times".
    const std::string how =
        item.count == 0   ? std::string("never ") + words.done
        : item.count == 1 ? std::string(words.done) + " once"
                          : std::string(words.done) + " " + std::to_string(item.count) + " times";
    return "  " + std::string(words.name) + " " + name + ": " + how;
}

std::string itemJson(const CoverageItem& item) {
    return "{\"kind\":" + jsonString(wordsOf(item.kind).name) +
           ",\"name\":" + jsonString(item.name) + ",\"count\":" + std::to_string(item.count) + "}";
}

}  // namespace

std::string coverageTotals(const std::vector<CoverageItem>& items) {
    std::string totals;
    // One pass over the items for each row keeps the totals in table order, whatever the order of
    // the items. Three controls with counts 0, 0 and 2 give "1 of 3 controls pressed"; the noun
    // follows the total, so a single unpressed control gives "0 of 1 control pressed".
    for (const KindWords& words : kKinds) {
        std::uint64_t all = 0;
        std::uint64_t done = 0;
        for (const CoverageItem& item : items) {
            all += item.kind == words.kind ? 1 : 0;
            done += item.kind == words.kind && item.count > 0 ? 1 : 0;
        }
        if (all > 0) {
            totals += (totals.empty() ? "" : ", ") + std::to_string(done) + " of " +
                      std::to_string(all) + " " + (all == 1 ? words.noun : words.nouns) + " " +
                      words.done;
        }
    }
    return "coverage: " + (totals.empty() ? std::string("nothing to exercise") : totals);
}

std::vector<std::string> coverageLines(const std::vector<CoverageItem>& items) {
    std::vector<std::string> lines;
    bool exercisedBegun = false;
    for (const CoverageItem& item : items) {
        // This heading is written only while there are no lines yet, so items with count 0 must
        // come before the others in the list.
        if (item.count == 0 && lines.empty()) {
            lines.emplace_back("never exercised:");
        }
        if (item.count > 0 && !exercisedBegun) {
            lines.emplace_back("exercised:");
            exercisedBegun = true;
        }
        lines.push_back(itemLine(item));
    }
    return lines;
}

std::string coverageJson(const std::vector<CoverageItem>& items) {
    std::string never;
    std::string exercised;
    for (const CoverageItem& item : items) {
        std::string& list = item.count == 0 ? never : exercised;
        list += (list.empty() ? "" : ",") + itemJson(item);
    }
    return "{\"never\":[" + never + "],\"exercised\":[" + exercised + "]}";
}

std::vector<std::string> coverageFields(const std::vector<CoverageItem>& items) {
    std::vector<std::string> fields;
    for (const CoverageItem& item : items) {
        fields.emplace_back(wordsOf(item.kind).name);
        fields.push_back(item.name);
        fields.push_back(std::to_string(item.count));
    }
    return fields;
}

std::vector<CoverageItem> coverageOfFields(const std::vector<std::string>& fields) {
    std::vector<CoverageItem> items;
    // A group is read only when its three fields are there: of seven fields, the groups at 0 and 3
    // are read and the seventh is left.
    for (std::size_t at = 0; at + 3 <= fields.size(); at += 3) {
        const std::optional<CoverageKind> kind = kindNamed(fields[at]);
        const std::optional<std::uint64_t> count = kit::wholeNumber<std::uint64_t>(fields[at + 2]);
        // A count that is no whole number drops its group too; the step stays three, so the next
        // group is still read in place.
        if (kind && count) {
            items.push_back(CoverageItem{*kind, fields[at + 1], *count});
        }
    }
    return items;
}

void writeSummaryWithCoverage(std::FILE* out, TraceStyle style, const std::string& summaryLine,
                              const std::vector<CoverageItem>& items) {
    std::string text = summaryLine;
    if (style == TraceStyle::json) {
        // The summary's object, its closing brace and line end taken off.
        const std::size_t brace = text.rfind('}');
        // The last brace is the one that closes the whole object, even when members before it are
        // objects themselves. Text without a brace is replaced by the start of a new object, so
        // the line below still closes a complete one.
        text = brace == std::string::npos ? "{\"type\":\"info\"" : text.substr(0, brace);
        text += ",\"coverage\":" + coverageJson(items) + "}\n";
    } else {
        text += "panel-host: " + coverageTotals(items) + "\n";
        for (const std::string& line : coverageLines(items)) {
            text += line + "\n";
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace vorn::panelhost
