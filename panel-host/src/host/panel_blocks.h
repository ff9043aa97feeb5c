// The blocks a panel keeps, for a person: how many and their bytes, and the
// oldest of them, named by the query whose answer it is (an answer block)
// and the event it was allocated in, so that an engineer looks where the
// block came from rather than at the events before the finding. Where
// memcheck runs beneath, it is asked to tell where that block was allocated:
// its account (and a failure of validate --memcheck) then shows the stack.
#pragma once

#include <string>

#include "kit/panel_allocations.h"

namespace vorn::panelhost {

class Session;

// "3 blocks (21 bytes)", `middle`, then "; the first, the answer block to
// "_events" (7 bytes), allocated in event 12" (or "; the first, a block of
// 100 bytes allocated in event 1000"). `session` names answer blocks; null
// names none.
std::string keptBlocksWords(const kit::allocations::LiveSince& kept, const Session* session,
                            const std::string& middle = std::string());

// The oldest of `kept`, in words: "the answer block to ... (7 bytes),
// allocated in event 12".
std::string blockWords(const kit::allocations::BlockFacts& block, const Session* session);

// Where memcheck runs beneath: memcheck is asked about the byte after
// `block`, which it reports as an error with the stack that allocated the
// block. Nothing elsewhere.
void showAllocationToMemcheck(const kit::allocations::BlockFacts& block) noexcept;

}  // namespace vorn::panelhost
