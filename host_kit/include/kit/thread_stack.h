// The stack of the calling thread, as a host asks of a pointer a panel gave
// it: whether it points into that stack, where nothing a call leaves behind
// outlives the call.
#pragma once

namespace vorn::kit {

// Whether `address` lies in the stack of the calling thread (the whole of
// it, also what lies below the frames in use now).
bool onThisThreadsStack(const void* address) noexcept;

}  // namespace vorn::kit
