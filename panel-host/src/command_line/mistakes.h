// The words of panel-host for a mistake on its command line, the same in
// every command: each gives the message that follows "panel-host: ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// `word` names no command: the nearest command, or the list of them.
std::string unknownCommand(std::string_view word, const std::vector<std::string>& commands);
// No command was given.
std::string noCommand(const std::vector<std::string>& commands);
// `word` names no help topic.
std::string unknownTopic(std::string_view word, const std::vector<std::string>& topics);
// `word` is no option of `command` (empty: of panel-host itself), whose
// options are `options`: the nearest, or where they are listed.
std::string unknownOption(std::string_view word, const std::vector<std::string>& options,
                          const std::string& command);
// `word` is an argument beyond those `command` takes.
std::string unexpectedArgument(std::string_view word, const std::string& command);
// `word`, which looks like an option, came after "--", where every word is
// an argument: one beyond those `command` takes.
std::string optionAfterDashes(std::string_view word, const std::string& command);
// `option` was given without its value, which is written `form`.
std::string missingValue(const std::string& option, const std::string& form);
// `command` was given no panel library.
std::string missingLibrary(const std::string& command);
// `command`, which plays two builds (OLD and NEW), was not given both.
std::string missingLibraries(const std::string& command);
// `command` was not given `option`, which it needs, written `form`.
std::string missingOption(const std::string& command, const std::string& option,
                          const std::string& form);
// Nothing is there at the panel library's path `path`.
std::string noLibraryFile(const std::string& path);

// Writes "panel-host: " and `message` to standard error; gives the exit
// code of wrong input.
int tellMistake(const std::string& message);

}  // namespace vorn::panelhost
