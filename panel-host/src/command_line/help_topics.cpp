/*
 * Answers `help [TOPIC]` from the commands registered on the app and one fixed topic, the facility
 * file. The topics text, the lookup and the suggestion for an unknown topic read the same names,
 * so a new command shows up in all of them. Help that is found goes to standard output, and an
 * unknown topic ends in tellMistake.
 */
#include "command_line/help_topics.h"

#include <algorithm>
#include <cstdio>

#include "command_line/mistakes.h"
#include "exit_codes.h"

namespace vorn::panelhost {

namespace {

constexpr char kFacilityTopic[] = "facility";

}  // namespace

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        names.push_back(command->get_name());
    }
    return names;
}

std::vector<std::string> helpTopics(const CLI::App& app) {
    std::vector<std::string> topics = commandNames(app);
    topics.emplace_back(kFacilityTopic);
    return topics;
}

std::string helpTopicsText(const CLI::App& app) {
    std::string commands;
    for (const std::string& name : commandNames(app)) {
        commands += (commands.empty() ? "" : ", ") + name;
    }
    // Pads both topic columns to one width, at least 28. "run, validate, serve, help" has 26
    // characters and gets 2 spaces; without serve it has 19 and gets 9.
    commands.resize(std::max<std::size_t>(commands.size() + 2, 28), ' ');
    std::string facility = kFacilityTopic;
    facility.resize(commands.size(), ' ');
    return "\nTopics:\n  " + commands + "the help of that command\n  " + facility +
           "the facility file, every line of it (docs/facility.md)\n";
}

int printHelp(const CLI::App& app, const std::string& topic) {
    if (topic.empty()) {
        // The help of panel-host itself, not of the help command just parsed.
        const std::string text =
            app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        std::fputs(text.c_str(), stdout);
        return kExitPassed;
    }
    // Compared before the commands, so a command named "facility" could not be reached here.
    if (topic == kFacilityTopic) {
        const std::string_view guide = facilityGuide();
        // Written by length, since a string_view need not end in a null character.
        std::fwrite(guide.data(), 1, guide.size(), stdout);
        return kExitPassed;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == topic) {
            const std::string text = app.get_formatter()->make_help(
                command, app.get_name() + " " + topic, CLI::AppFormatMode::Normal);
            std::fputs(text.c_str(), stdout);
            return kExitPassed;
        }
    }
    return tellMistake(unknownTopic(topic, helpTopics(app)));
}

}  // namespace vorn::panelhost
