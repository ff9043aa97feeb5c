/*
 * Builds panel-host's command line in CLI11 before anything is parsed. setUpCommandLine puts the
 * general settings on the app, then adds the commands, each binding its options to its own part of
 * the caller's CommandOptions and closing its help with a footer. Parsing writes the values there,
 * so the CommandOptions must outlive the parse. Once a parse has succeeded, noteGivenOptions adds
 * what the values alone cannot show.
 */
#include "command_line/commands.h"

#include "command_line/help_topics.h"
#include "command_line/option_binding.h"
#include "exit_codes.h"
#include "script/script.h"

namespace vorn::panelhost {

namespace {

// The plumbing goes to the same options.plumbing that validate and serve fill; since a run takes
// at most one command, no two of them write to it.
CLI::App* addRunCommand(CLI::App& app, CommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "run", "Load a panel, play a script or open a prompt, and print every command");
    addOptions(*command, runOptionTable(), options.run);
    addOptions(*command, sessionPlumbingOptions(), options.plumbing);
    command->footer("\nScript and prompt commands:\n" + ScriptRunner::helpText() + "\n" +
                    kExitCodesHelp);
    return command;
}

// The validate command; its library may be left out for --list.
CLI::App* addValidateCommand(CLI::App& app, CommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "validate", "Run the named checks of the plug-in contract on a panel library");
    // The parse has to succeed with --list and no library, so runParsed, not CLI11, tells of a
    // missing library when --list is absent.
    addOptions(*command, validateOptionTable(), options.validate);
    addOptions(*command, checkPlumbingOptions(), options.plumbing);
    command->footer("\nChecks:\n" + checkListText() + "\n" + kExitCodesHelp);
    return command;
}

// Unlike run, validate and serve it takes no plumbing options, and runParsed hands none to
// runDiff.
CLI::App* addDiffCommand(CLI::App& app, CommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "diff", "Play one script on two builds of a panel and show where they first differ");
    addOptions(*command, diffOptionTable(), options.diff);
    command->footer(
        "\nEach build plays the script as run plays it, in a child process of its own. Their\n"
        "sessions are compared event by event: the first event in which the host's call, the\n"
        "panel's commands, the replies, the answers or the findings (violations, a crash, a\n"
        "hang) differ is shown from both builds, old: and new:, after the events before it;\n"
        "> marks the first line of the event where they part.\n"
        "diff exits 0 where the builds agree, 1 where they differ.\n\n"
        "Example:\n"
        "  panel-host diff build/default/bin/Korvel.so build/default/bin/correct_panel.so \\\n"
        "    --facility examples/car-bay.facility --script "
        "tests/panel-host/source-pick.script\n\n" +
        std::string(kExitCodesHelp));
    return command;
}

#if defined(VORN_SERVE)
CLI::App* addServeCommand(CLI::App& app, CommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "serve", "Run a panel as run does, and serve a page on which it can be seen and worked");
    addOptions(*command, serveOptionTable(), options.serve);
    addOptions(*command, sessionPlumbingOptions(), options.plumbing);
    command->footer(
        "\nThe page shows the panel, the trace as it happens, the routers and the clock, and "
        "sends\nthe events an operator makes. It opens at the address serve prints, with its "
        "key.\nCtrl-C destroys the panel and stops.\n\n" +
        std::string(kExitCodesHelp));
    return command;
}
#endif

// `panel-host help [TOPIC]`: the help of panel-host, of a command, or of
// the facility file.
CLI::App* addHelpCommand(CLI::App& app, std::string& topic) {
    CLI::App* command = app.add_subcommand(
        "help", "Print the help of panel-host, of a command, or of the facility file");
    // Not marked as required: with no TOPIC the string stays empty, which printHelp takes as the
    // help of panel-host itself.
    command->add_option("topic", topic, "A command, or facility")->type_name("TOPIC");
    return command;
}

}  // namespace

Commands setUpCommandLine(CLI::App& app, CommandOptions& options, const std::string& version) {
    // One command a run; the words after it are its own, never another's.
    app.require_subcommand(0, 1);
    // Options start with '-' only: a path such as /tmp/bay.facility is never
    // read as an option, also on Windows.
    app.allow_windows_style_options(false);
    // Meeting --version, CLI11 throws a ParseError whose exit code is 0; parseAndRun lets app.exit
    // print it and counts it as passed.
    app.set_version_flag("--version", version);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    Commands commands;
    // A CLI11 command copies its parent's settings when it is added, the option style among them,
    // so the settings above must come before the first command.
    commands.run = addRunCommand(app, options);
    commands.validate = addValidateCommand(app, options);
    commands.diff = addDiffCommand(app, options);
#if defined(VORN_SERVE)
    commands.serve = addServeCommand(app, options);
#endif
    commands.help = addHelpCommand(app, options.helpTopic);
    // The text is made from the commands the app has by now, so this must follow the last command
    // added.
    commands.help->footer(helpTopicsText(app));
    // The empty filter gives every command added; get_subcommands() without an argument would give
    // only those parsed, and none are yet.
    for (CLI::App* command : app.get_subcommands({})) {
        command->group("Commands");
    }
    app.footer(
        "\npanel-host help COMMAND gives the help of a command, panel-host help facility the\n"
        "facility file, every line of it.\n\n" +
        std::string(kExitCodesHelp));
    return commands;
}

// Counts how often each option was typed, so a value equal to the default still counts as given.
// It must run after the parse; for another command the counts are 0. CLI11 throws if validate has
// no option of the name, so a name changed in its table must change here too.
void noteGivenOptions(const Commands& commands, CommandOptions& options) {
    options.validate.seedGiven = commands.validate->count("--seed") > 0;
    options.validate.timeoutGiven = commands.validate->count("--timeout") > 0;
    options.validate.slowGiven = commands.validate->count("--slow") > 0;
}

}  // namespace vorn::panelhost
