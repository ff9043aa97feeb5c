// The host's reading of the command texts a panel sends, by the forms of the
// host command set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/host_command_set.h"

namespace vorn::kit {

struct CommandArgument {
    bool quoted = false;
    std::string text;         // the text between the quotes, or the number's digits
    std::int32_t number = 0;  // for a number
};

// A command text as the host reads it.
struct SentCommand {
    const HostCommand* command = nullptr;  // its entry of the host command set
    std::vector<CommandArgument> arguments;
};

struct ReadError {
    std::string what;
    bool unknown = false;  // well formed, but names no command of the set
};

// `text` read as one command of the set with the arguments its forms give;
// otherwise nullopt, and `error` says why.
std::optional<SentCommand> readCommand(std::string_view text, ReadError& error);

}  // namespace vorn::kit
