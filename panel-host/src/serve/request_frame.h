// Where a request that a page sends ends, read from the bytes received so
// far before any of it is served: the head (the request line and the header
// fields, each line ended by CR LF, then an empty line) and the body its
// Content-Length gives. A request outside the server's limits, or one
// whose end cannot be told for sure, is refused here with its status and
// the reason, before a serving thread sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::panelhost {

// The limits of a request.
inline constexpr std::size_t kHeadLimit = 32 * 1024;  // bytes of the head, its empty line too
inline constexpr std::size_t kFieldLimit = 100;       // header fields
inline constexpr std::size_t kBodyLimit = 16 * 1024;  // bytes of the body, for every form

struct RequestFrame {
    enum class State {
        incomplete,  // more bytes are needed to tell
        whole,       // the request is all there: its head, then its body
        refused,     // `status` and `reason` say why
    };
    State state = State::incomplete;
    std::size_t headSize = 0;  // through the empty line, once it is there
    std::size_t bodySize = 0;  // by Content-Length, once the head is there
    int status = 0;
    std::string reason;

    std::size_t size() const noexcept { return headSize + bodySize; }
};

// The frame of the request at the start of `received`, which may hold the
// start of the next request after it. A request names its Host once, gives
// its Content-Length at most once and as decimal digits (none: no body), and
// sends neither Transfer-Encoding nor Expect.
RequestFrame readRequestFrame(std::string_view received);

}  // namespace vorn::panelhost
