// An option that takes a whole number in a range: read strictly and a mistake
// told as every reader of numbers tells it (kit/numbers.h), and N in the help.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "kit/numbers.h"

namespace vorn::panelhost {

// The number goes to CLI11 in plain decimal digits, which it reads as
// written ("010" is ten, not eight).
template <class Number>
CLI::Option* addWholeNumberOption(CLI::App& command, const std::string& name, Number& value,
                                  Number least, Number most, const std::string& description) {
    const CLI::Validator inRange(
        [least, most](std::string& text) {
            const std::optional<Number> number = kit::wholeNumber<Number>(text, least, most);
            if (!number) {
                return kit::notAWholeNumber("", text, least, most);
            }
            text = std::to_string(*number);
            return std::string();
        },
        "");
    return command.add_option(name, value, description)->transform(inRange)->type_name("N");
}

}  // namespace vorn::panelhost
