// The options of a command, described once in a table: the command line
// reads them from it (command_line/), --help tells them from it, and a
// parent writes from it the arguments of its child, so that an option the
// child takes cannot be left out of them.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::panelhost {

// Whether a child process of the command takes the option from its parent.
enum class ToChild { yes, no };

// One option of the command whose options are held in `Options`.
template <class Options>
struct OptionRow {
    using Member = std::variant<std::string Options::*, bool Options::*, int Options::*,
                                std::uint64_t Options::*, std::vector<std::string> Options::*>;

    std::string name;  // "--timeout"; a positional argument's has no dashes ("library")
    Member member;     // where its value goes
    std::string help;
    std::string typeName;            // of its value in the help: FILE, NAME, N, ...
    std::uint64_t most = 0;          // a number's largest (its least is 0)
    std::vector<std::string> words;  // the only values it takes, where it has such
    std::string whenEmpty;           // what an empty value is told as; empty: it may be empty
    std::string excludes;            // an option it may not be given with
    bool required = false;
    bool hidden = false;  // only between panel-host and its children
    ToChild child = ToChild::yes;

    bool positional() const { return name.rfind("--", 0) != 0; }
    OptionRow forParentOnly() && {
        child = ToChild::no;
        return std::move(*this);
    }
    OptionRow needed() && {
        required = true;
        return std::move(*this);
    }
};

template <class Options>
using OptionTable = std::vector<OptionRow<Options>>;

// A text option, or the positional argument `name`.
template <class Options>
OptionRow<Options> textOption(std::string name, std::string Options::*member, std::string help,
                              std::string typeName = "") {
    OptionRow<Options> row;
    row.name = std::move(name);
    row.member = member;
    row.help = std::move(help);
    row.typeName = std::move(typeName);
    return row;
}

template <class Options>
OptionRow<Options> flagOption(std::string name, bool Options::*member, std::string help) {
    OptionRow<Options> row;
    row.name = std::move(name);
    row.member = member;
    row.help = std::move(help);
    return row;
}

// A whole number from 0 to `most`.
template <class Options, class Number>
OptionRow<Options> numberOption(std::string name, Number Options::*member, std::uint64_t most,
                                std::string help) {
    OptionRow<Options> row;
    row.name = std::move(name);
    row.member = member;
    row.help = std::move(help);
    row.typeName = "N";
    row.most = most;
    return row;
}

// An option that may be given more than once, each value kept.
template <class Options>
OptionRow<Options> listOption(std::string name, std::vector<std::string> Options::*member,
                              std::string help, std::string typeName) {
    OptionRow<Options> row;
    row.name = std::move(name);
    row.member = member;
    row.help = std::move(help);
    row.typeName = std::move(typeName);
    return row;
}

// The row of the option `name`, which the table holds.
template <class Options>
OptionRow<Options>& rowNamed(OptionTable<Options>& table, const std::string& name) {
    for (OptionRow<Options>& row : table) {
        if (row.name == name) {
            return row;
        }
    }
    return table.front();
}

namespace detail {

template <class Value>
std::vector<std::string> valueWords(const Value& value) {
    if constexpr (std::is_same_v<Value, std::string>) {
        return {value};
    } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
        return value;
    } else if constexpr (std::is_same_v<Value, bool>) {
        return {};
    } else {
        return {std::to_string(value)};
    }
}

}  // namespace detail

// The arguments that give a child the values of `options` its table marks
// for a child, where they differ from the defaults of `Options`: each option
// as --name and its value, a word of its own (a flag as --name alone, an
// option given more than once once for each value), then "--" and the
// positional arguments. A value in a word of its own is taken as it is,
// empty or beginning with a dash too, where --name=value with an empty
// value would take the next word.
template <class Options>
std::vector<std::string> childArguments(const OptionTable<Options>& table, const Options& options) {
    const Options defaults{};
    std::vector<std::string> arguments;
    std::vector<std::string> positional;
    for (const OptionRow<Options>& row : table) {
        if (row.child == ToChild::no) {
            continue;
        }
        std::visit(
            [&](auto member) {
                const auto& value = options.*member;
                if (value == defaults.*member && !row.positional()) {
                    return;
                }
                const std::vector<std::string> words = detail::valueWords(value);
                if (row.positional()) {
                    positional.insert(positional.end(), words.begin(), words.end());
                } else if (words.empty()) {
                    arguments.push_back(row.name);
                } else {
                    for (const std::string& word : words) {
                        arguments.push_back(row.name);
                        arguments.push_back(word);
                    }
                }
            },
            row.member);
    }
    if (!positional.empty()) {
        arguments.emplace_back("--");
        arguments.insert(arguments.end(), positional.begin(), positional.end());
    }
    return arguments;
}

}  // namespace vorn::panelhost
