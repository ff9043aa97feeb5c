// Calls into a panel that may touch guarded host memory (host_memory.h) as
// it must not, or go deeper than its stack allows. The fault such a touch,
// or the end of the stack, raises ends the call at once and comes back as a
// finding in words; the host then carries on, and no longer calls the panel
// except to destroy it. A fault anywhere else takes its usual course. The
// host keeps its handlers of those faults as its own: a panel may not
// replace them (a breach that the call's end tells, kit/panel_call.h). On
// Windows, where no page is guarded, the call is simply made.
#pragma once

#include <string>

namespace vorn::kit {

// Runs `call(context)`. True when it returned; false when the panel touched
// guarded host memory it must not, and `finding` then says what it did.
bool callCatchingFaults(void (*call)(void*), void* context, std::string& finding);

// The same for any callable.
template <class Call>
bool catchingFaults(Call& call, std::string& finding) {
    return callCatchingFaults([](void* context) { (*static_cast<Call*>(context))(); }, &call,
                              finding);
}

}  // namespace vorn::kit
