// Every option a user gives a command reaches the command's child: for each
// option of each command's table, a value other than its default is made
// into the child's arguments, read back by the command line as the child
// reads it, and found the same, every other option untouched; options the
// child does not take stay out of its arguments.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "command_line/commands.h"
#include "process/child_process.h"
#include "process/program_command.h"

namespace vorn::panelhost {
namespace {

// A value of `row` that is not its default: a text with blanks, quotes and
// a dollar (or the last of its words), a flag set, the largest number.
template <class Options>
void giveOtherValue(const OptionRow<Options>& row, Options& options) {
    std::visit(
        [&](auto member) {
            auto& value = options.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                value = true;
            } else if constexpr (std::is_same_v<Value, std::string>) {
                value = row.words.empty() ? "a \"b\" $c 'd'" : row.words.back();
            } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
                value = {"a b", "--c", ""};
            } else {
                value = static_cast<Value>(row.most);
            }
        },
        row.member);
}

template <class Options>
void expectSameValues(const OptionTable<Options>& table, const Options& parsed,
                      const Options& given, const std::string& what) {
    for (const OptionRow<Options>& row : table) {
        std::visit([&](auto member) { EXPECT_EQ(parsed.*member, given.*member) << what; },
                   row.member);
    }
}

// The command line as the child reads `arguments`.
CommandOptions readBack(const std::vector<std::string>& arguments) {
    CLI::App app;
    CommandOptions parsed;
    const Commands commands = setUpCommandLine(app, parsed, "test");
    std::vector<const char*> argv = {"panel-host"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    EXPECT_NO_THROW(app.parse(static_cast<int>(argv.size()), argv.data()));
    noteGivenOptions(commands, parsed);
    return parsed;
}

// Each argument in the one form: --name and its value, a word each (a flag
// alone), then "--" and the positional ones; no --name=value.
template <class Options>
void expectOneForm(const std::vector<std::string>& arguments, const OptionTable<Options>& table) {
    std::size_t at = 1;
    while (at < arguments.size() && arguments[at] != "--") {
        const std::string& name = arguments[at];
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&name](const auto& known) { return known.name == name; });
        const OptionTable<ChildPlumbing>& plumbingTable = sessionPlumbingOptions();
        const bool plumbing =
            std::any_of(plumbingTable.begin(), plumbingTable.end(),
                        [&name](const auto& known) { return known.name == name; });
        ASSERT_TRUE(plumbing || row != table.end()) << name;
        const bool flag = !plumbing && std::holds_alternative<bool Options::*>(row->member);
        at += flag ? 1 : 2;
    }
    EXPECT_LE(at, arguments.size());
}

// Gives each option of `table` that the child takes (or, with `together`,
// every one at once, less those that exclude one given) a value of its own,
// and reads the child's arguments back into `parsedOf`'s options.
template <class Options, class Parsed>
void expectEveryOptionReachesTheChild(const std::string& command, const OptionTable<Options>& table,
                                      Parsed parsedOf) {
    // The options a command needs have their values throughout.
    Options defaults;
    for (const OptionRow<Options>& row : table) {
        if (row.required) {
            giveOtherValue(row, defaults);
        }
    }
    Options together = defaults;
    std::vector<std::string> notTogether;  // given, or excluded by one given
    for (const OptionRow<Options>& row : table) {
        Options given = defaults;
        giveOtherValue(row, given);
        const std::vector<std::string> arguments =
            childArgumentsOf(ChildCommand{command, childArguments(table, given), {}}, "7");
        expectOneForm(arguments, table);
        const CommandOptions parsed = readBack(arguments);
        const bool taken = row.child == ToChild::yes;
        expectSameValues(table, parsedOf(parsed), taken ? given : defaults,
                         command + " " + row.name + (taken ? "" : " (the parent's only)"));
        EXPECT_EQ(parsed.plumbing.channel, "7");
        const auto out = [&notTogether](const std::string& name) {
            return std::find(notTogether.begin(), notTogether.end(), name) != notTogether.end();
        };
        if (taken && !out(row.name) && (row.excludes.empty() || !out(row.excludes))) {
            giveOtherValue(row, together);
            notTogether.push_back(row.name);
            notTogether.push_back(row.excludes);
        }
    }
    const CommandOptions parsed =
        readBack(childArgumentsOf(ChildCommand{command, childArguments(table, together), {}}, "7"));
    expectSameValues(table, parsedOf(parsed), together, command + " with every option");
}

}  // namespace

TEST(ChildArguments, CarryEveryOptionOfRun) {
    expectEveryOptionReachesTheChild("run", runOptionTable(),
                                     [](const CommandOptions& parsed) { return parsed.run; });
}

TEST(ChildArguments, CarryEveryOptionOfValidate) {
    expectEveryOptionReachesTheChild("validate", validateOptionTable(),
                                     [](const CommandOptions& parsed) { return parsed.validate; });
}

#if defined(VORN_SERVE)
TEST(ChildArguments, CarryEveryOptionOfServe) {
    expectEveryOptionReachesTheChild("serve", serveOptionTable(),
                                     [](const CommandOptions& parsed) { return parsed.serve; });
}
#endif

// What a check's child is given beside its options: the channel, and the
// name its parent was started by, which the commands it prints start with.
TEST(ChildArguments, CarryThePlumbingOfValidate) {
    for (const OptionRow<ChildPlumbing>& row : checkPlumbingOptions()) {
        ChildPlumbing plumbing;
        giveOtherValue(row, plumbing);
        ValidateOptions options;
        options.library = "lib.so";
        const CommandOptions parsed = readBack(childArgumentsOf(
            ChildCommand{"validate", childArguments(validateOptionTable(), options), plumbing},
            "3,4"));
        plumbing.channel = "3,4";
        EXPECT_EQ(parsed.plumbing.channel, plumbing.channel) << row.name;
        EXPECT_EQ(parsed.plumbing.program, programName()) << row.name;
    }
}

}  // namespace vorn::panelhost
