// Memory that lasts as long as the process: never given back, and outside
// the heap, so that no leak checker counts it and no allocator reuses it.
// A host keeps there what a panel may still reach after the host is done
// with it, such as the host object of a destroyed panel.
#pragma once

#include <cstddef>

namespace vorn::kit {

// `size` bytes, zeroed, at a multiple of `alignment` (at most 64); from any
// thread. Throws std::bad_alloc when the system has none.
void* lastingBytes(std::size_t size, std::size_t alignment);

// An object of `Type` built there, which is never destroyed.
template <class Type, class... Arguments>
Type* lastingObject(Arguments&&... arguments) {
    return new (lastingBytes(sizeof(Type), alignof(Type)))
        Type(static_cast<Arguments&&>(arguments)...);
}

}  // namespace vorn::kit
