// The messages of wrong input a command told, kept so that with --json the
// command ends its standard output with them as one object beside the text
// it told: {"type":"error","exit":2,"messages":[...]}.
#pragma once

#include <string>
#include <vector>

namespace vorn::panelhost {

// Keeps `message`, one told as wrong input ("--timeout: ...",
// "FILE:LINE: ...").
void noteWrongInput(const std::string& message);
// The messages kept, in the order told.
const std::vector<std::string>& wrongInputNoted();
// The object of the messages kept, with the exit code `exitCode`, a line.
std::string wrongInputJson(int exitCode);

}  // namespace vorn::panelhost
