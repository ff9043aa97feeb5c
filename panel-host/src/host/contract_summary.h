// The words of the summary line that ends a session of run and serve, and
// counts of things in messages.
#pragma once

#include <cstdint>
#include <string>

namespace vorn::panelhost {

// "1 command", "2 commands".
std::string counted(std::uint64_t count, const char* thing);

// What the host found of the contract: "no violation of the plug-in
// contract" or "N violations of the plug-in contract", with how many of them
// a script expected and how many commands the host could not read.
std::string contractSummary(std::uint64_t violations, std::uint64_t expected, std::uint64_t unread);

}  // namespace vorn::panelhost
