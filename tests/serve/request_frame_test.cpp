// Where a request ends, told from the bytes received so far, and each
// request the server refuses before serving it, at its limits and one past.
#include <gtest/gtest.h>

#include <string>

#include "serve/request_frame.h"

namespace vorn::panelhost {
namespace {

using State = RequestFrame::State;

// The head is left open, without its empty line, so that a case can add fields before ending it.
// It is 48 bytes long and already holds one field, the Host.
const std::string kStart = "POST /api/query HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";

// The names differ by their number and the closing empty line is left to the caller. That lets a
// case stop in the middle of a head.
std::string fields(std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += "X-" + std::to_string(i) + ": 1\r\n";
    }
    return lines;
}

// A head of exactly `size` bytes, its empty line too.
std::string headOfSize(std::size_t size) {
    // The padding makes up what the bare head lacks, so size must not be smaller than bare: the
    // subtraction is unsigned and would wrap to a huge length.
    const std::string bare = kStart + "X-Pad: \r\n\r\n";
    return kStart + "X-Pad: " + std::string(size - bare.size(), 'p') + "\r\n\r\n";
}

struct FrameCase {
    const char* name;
    std::string received;
    State state;
    // Compared for whole requests alone; the other cases leave it 0.
    std::size_t size;  // of the whole request
    int status;
    const char* reason;
};

TEST(RequestFrames, TellWhereARequestEndsOrWhyItIsRefused) {
    // Its length comes from the constant, while the cases write 16384 and 16385 as text, so a new
    // limit means changing both.
    const std::string body = std::string(kBodyLimit, 'b');
    // A size is that of kStart plus what the case adds, without the bytes of a following request:
    // "Content-Length: 3" with two line ends is 21 bytes and abc makes 24, so the GET behind it is
    // not counted. The Host of kStart counts as a field, hence kFieldLimit - 1 more are the most.
    // Two refusals come before the head has ended: a field too many has no empty line yet, and
    // kHeadLimit bytes without an end cannot become a head within the limit.
    const FrameCase cases[] = {
        {"no body", kStart + "\r\nGET /next", State::whole, kStart.size() + 2, 0, ""},
        {"a body", kStart + "Content-Length: 3\r\n\r\nabcGET", State::whole, kStart.size() + 24, 0,
         ""},
        {"a head not yet ended", kStart + "Content-Le", State::incomplete, 0, 0, ""},
        {"a body not yet whole", kStart + "content-length: 3\r\n\r\nab", State::incomplete, 0, 0,
         ""},
        {"the largest body", kStart + "Content-Length: 16384\r\n\r\n" + body, State::whole,
         kStart.size() + 25 + kBodyLimit, 0, ""},
        {"a body past the limit", kStart + "Content-Length: 16385\r\n\r\n", State::refused, 0, 413,
         "the body is larger than 16384 bytes"},
        {"a length of many digits", kStart + "Content-Length: 000000000000000003\r\n\r\nabc",
         State::whole, kStart.size() + 41, 0, ""},
        {"a length in hexadecimal", kStart + "Content-Length: 0x12\r\n\r\n", State::refused, 0, 400,
         "the Content-Length is not decimal digits"},
        {"a signed length", kStart + "Content-Length: +3\r\n\r\n", State::refused, 0, 400,
         "the Content-Length is not decimal digits"},
        {"two lengths", kStart + "Content-Length: 1\r\nContent-Length: 1\r\n\r\na", State::refused,
         0, 400, "a request gives its Content-Length once"},
        {"a body in parts", kStart + "Transfer-Encoding: chunked\r\n\r\n", State::refused, 0, 411,
         "a body is sent whole, with its Content-Length, not in parts"},
        {"an expectation", kStart + "Expect: 100-continue\r\n\r\n", State::refused, 0, 417,
         "the server expects nothing: send the body with the head"},
        {"two hosts", kStart + "host: elsewhere\r\n\r\n", State::refused, 0, 400,
         "a request names its Host once"},
        {"no host", "GET / HTTP/1.1\r\n\r\n", State::refused, 0, 400,
         "a request names its Host once"},
        {"the most fields", kStart + fields(kFieldLimit - 1) + "\r\n", State::whole,
         kStart.size() + fields(kFieldLimit - 1).size() + 2, 0, ""},
        {"a field too many", kStart + fields(kFieldLimit), State::refused, 0, 431,
         "the request has more than 100 header fields"},
        {"the largest head", headOfSize(kHeadLimit), State::whole, kHeadLimit, 0, ""},
        {"a head past the limit", headOfSize(kHeadLimit + 1), State::refused, 0, 431,
         "the request's head is larger than 32768 bytes"},
        {"a head past the limit, still coming", std::string(kHeadLimit, 'h'), State::refused, 0,
         431, "the request's head is larger than 32768 bytes"},
        {"a line without its CR", "GET / HTTP/1.1\nHost: x\r\n\r\n", State::refused, 0, 400,
         "a line of the request's head does not end with CR LF"},
        {"a CR inside a line", kStart + "X-A: a\rb\r\n\r\n", State::refused, 0, 400,
         "a line of the request's head holds a CR or a NUL"},
        {"a folded field", kStart + "X-A: a\r\n b\r\n\r\n", State::refused, 0, 400,
         "a header field is folded onto a second line"},
        {"a field without a name", kStart + ": a\r\n\r\n", State::refused, 0, 400,
         "a header line is not NAME: VALUE"},
        {"a blank in a name", kStart + "X A: a\r\n\r\n", State::refused, 0, 400,
         "a header field's name holds a character no name holds"},
        {"an empty first line", "\r\nGET / HTTP/1.1\r\n", State::refused, 0, 400,
         "the request begins with an empty line"},
    };
    for (const FrameCase& c : cases) {
        // The reading takes nothing but the bytes so far, so a caller with an incomplete request
        // can ask again once more have come.
        const RequestFrame frame = readRequestFrame(c.received);
        // These checks go on after a failure, so one run shows every case that differs; the name
        // tells which it was.
        EXPECT_EQ(frame.state, c.state) << c.name;
        EXPECT_EQ(frame.status, c.status) << c.name;
        EXPECT_EQ(frame.reason, c.reason) << c.name;
        if (c.state == State::whole) {
            // The size is asked for only here, since a request that is incomplete or refused has
            // no known end.
            EXPECT_EQ(frame.size(), c.size) << c.name;
        }
    }
}

}  // namespace
}  // namespace vorn::panelhost
