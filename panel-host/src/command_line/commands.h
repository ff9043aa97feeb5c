// The commands of panel-host and their options, as CLI11 reads them: run,
// validate, serve and help, in that order.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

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
#if defined(VORN_SERVE)
    ServeOptions serve;
#endif
    std::string helpTopic;  // empty: the help of panel-host
};

struct Commands {
    CLI::App* run = nullptr;
    CLI::App* validate = nullptr;
    CLI::App* serve = nullptr;  // null where serve is not built
    CLI::App* help = nullptr;
};

// Adds the commands to `app`, each filling its part of `options`.
Commands addCommands(CLI::App& app, CommandOptions& options);

// What the options as parsed say beyond their values: which of validate's
// numbers were given.
void noteGivenOptions(const Commands& commands, CommandOptions& options);

}  // namespace vorn::panelhost
