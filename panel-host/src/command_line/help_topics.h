// `panel-host help [TOPIC]`: the help of panel-host, of one of its commands,
// or of the facility file (docs/facility.md, built into the program).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// The commands of `app`, in their order.
std::vector<std::string> commandNames(const CLI::App& app);

// The commands of `app`, in their order, then the other topics.
std::vector<std::string> helpTopics(const CLI::App& app);

// What the help command's help says of its topics.
std::string helpTopicsText(const CLI::App& app);

// Prints the help of `topic` (empty: of panel-host) to standard output;
// gives the exit code.
int printHelp(const CLI::App& app, const std::string& topic);

// docs/facility.md, as built in (facility_guide.cpp, made at build time).
std::string_view facilityGuide();

}  // namespace vorn::panelhost
