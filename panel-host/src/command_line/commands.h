// The commands of panel-host and their options, as CLI11 reads them: run,
// validate, diff, serve and help, in that order, each command's options from
// its table (text/option_table.h).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "diff/diff.h"
#include "process/child_plumbing.h"
#include "run/run.h"
#include "validate/validate.h"
#if defined(VORN_SERVE)
#include "serve/serve.h"
#endif

namespace vorn::panelhost {

// What the command line fills in, for the command it names.
struct CommandOptions {
    RunOptions run;
    ValidateOptions validate;
    DiffOptions diff;
#if defined(VORN_SERVE)
    ServeOptions serve;
#endif
    std::string helpTopic;  // empty: the help of panel-host
    // In a child process of panel-host, what its parent gave it beside the
    // command's options.
    ChildPlumbing plumbing;
};

struct Commands {
    CLI::App* run = nullptr;
    CLI::App* validate = nullptr;
    CLI::App* diff = nullptr;
    CLI::App* serve = nullptr;  // null where serve is not built
    CLI::App* help = nullptr;
};

// Sets `app` up as panel-host's command line, with `version` for
// --version: one command a run, each filling its part of `options`.
Commands setUpCommandLine(CLI::App& app, CommandOptions& options, const std::string& version);

// What the options as parsed say beyond their values: which of validate's
// numbers were given.
void noteGivenOptions(const Commands& commands, CommandOptions& options);

}  // namespace vorn::panelhost
