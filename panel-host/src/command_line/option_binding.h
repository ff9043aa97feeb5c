// A command's options as CLI11 reads them, made from the command's table
// (text/option_table.h): each row an option or a positional argument, with
// its help, its value's form and range, and the rules it keeps.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "command_line/whole_number_option.h"
#include "text/option_table.h"

namespace vorn::panelhost {

namespace detail {

template <class Options>
CLI::Option* addRow(CLI::App& command, const OptionRow<Options>& row, Options& options) {
    return std::visit(
        [&](auto member) -> CLI::Option* {
            auto& value = options.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                return command.add_flag(row.name, value, row.help);
            } else if constexpr (std::is_same_v<Value, int> ||
                                 std::is_same_v<Value, std::uint64_t>) {
                return addWholeNumberOption(command, row.name, value, Value{0},
                                            static_cast<Value>(row.most), row.help);
            } else {
                return command.add_option(row.name, value, row.help);
            }
        },
        row.member);
}

// The text a row's value may not be: empty, where the row says so.
inline CLI::Validator notEmpty(const std::string& mistake) {
    return CLI::Validator(
        [mistake](const std::string& text) { return text.empty() ? mistake : std::string(); }, "");
}

}  // namespace detail

// Adds every row of `table` to `command`, its values going to `options`.
template <class Options>
void addOptions(CLI::App& command, const OptionTable<Options>& table, Options& options) {
    for (const OptionRow<Options>& row : table) {
        CLI::Option* option = detail::addRow(command, row, options);
        if (!row.typeName.empty()) {
            option->type_name(row.typeName);
        }
        if (!row.words.empty()) {
            option->check(CLI::IsMember(row.words));
        }
        if (!row.whenEmpty.empty()) {
            option->check(detail::notEmpty(row.whenEmpty));
        }
        if (row.required) {
            option->required();
        }
        if (row.hidden) {
            option->group("");
        }
    }
    for (const OptionRow<Options>& row : table) {
        if (!row.excludes.empty()) {
            command.get_option(row.name)->excludes(command.get_option(row.excludes));
        }
    }
}

}  // namespace vorn::panelhost
