// Calls into the host made in another process than the host's: a process
// the panel forked carries a copy of the host and of its host object, and a
// call through it reaches that copy, never the host. The copy refuses it and
// leaves its words in memory that the host's process shares with every
// process forked from it, made before the first panel is built; the host
// takes them at its next look, as a violation of the event it is in. Where
// processes are not forked (Windows) nothing is shared and nothing comes.
#pragma once

#include <string>
#include <vector>

namespace vorn::panelhost {

// This process's number.
long thisProcess() noexcept;

// The host's process gains a host, or loses one; the shared memory is made
// with the first.
void hostBegins();
void hostEnds() noexcept;

// In another process than the host's: `words` left for the host; false,
// with nothing left, when no host of the host's process is there to take
// them. Only the first kOtherProcessCallsKept of them are kept word for
// word; the rest are counted.
bool leaveForTheHost(const std::string& words) noexcept;
inline constexpr std::size_t kOtherProcessCallsKept = 8;

// In the host's process: the calls left since its last look, each in
// words, a last line counting those not kept.
std::vector<std::string> takeOtherProcessCalls();

}  // namespace vorn::panelhost
