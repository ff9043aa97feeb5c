// The handlers of the signals the host's guards use (SIGSEGV and SIGBUS:
// memory_fault.cpp), which the host keeps as its own while they are in
// place: a panel that asks to change one is refused, and told of
// (signal_functions.cpp, the program's own sigaction and signal, which a
// panel library binds to), and one that changes one behind them is found
// after its call and has the host's put back.
#pragma once

#include <string>
#include <vector>

namespace vorn::kit::faultsignals {

// Whether the host's handler of `signal` is in place, so that no panel may
// change it.
bool kept(int signal) noexcept;

// A panel asked to change the handler of `signal` through `how`
// ("sigaction", "signal"), which was refused. From any thread.
void refused(int signal, const char* how) noexcept;

// After a call into the panel: the handlers it asked to change, each in
// words, and those it changed behind the host's back, which are put back.
std::vector<std::string> takeBreaches();

}  // namespace vorn::kit::faultsignals
