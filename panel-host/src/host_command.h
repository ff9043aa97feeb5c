// The host's reading of the command texts a panel sends: a name of two
// capital letters, then each argument after one space, a number in plain
// signed decimal or a text between single quotes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

struct CommandArgument {
    bool quoted = false;
    std::string text;         // the text between the quotes, or the number's digits
    std::int32_t number = 0;  // for a number
};

struct HostCommand {
    std::string name;
    std::vector<CommandArgument> arguments;
};

// `text` read as one command of a known name with the arguments that name
// takes; otherwise nullopt and `error` says why. `unknown` is set when the
// text is well formed but names no command this host knows.
std::optional<HostCommand> parseCommand(std::string_view text, std::string& error, bool& unknown);

// Which replies a panel hands back with RELEASE, by the command that got them.
enum class HandBack {
    never,        // PS and every command whose reply is ignored
    whenNotNull,  // SD, XI, TG
    always,       // RN: also a null reply
};
HandBack handBackOf(std::string_view command);

}  // namespace vorn::host
