/*
 * Finds where one request ends in the bytes received so far. readRequestFrame walks the head line
 * by line and hands each field line to readField, which counts the fields that matter or refuses;
 * at the empty line, frameOf turns those counts into sizes or a refusal. No state is kept between
 * calls, so a longer buffer is read again from its first byte. A bad line is refused as soon as
 * its LF is there, without waiting for the rest of the head.
 */
#include "serve/request_frame.h"

#include <cctype>
#include <optional>

namespace vorn::panelhost {

namespace {

// The characters of a header field's name (a token).
bool isNameCharacter(char c) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    // isalnum is undefined for negative values, which a plain char may hold from 0x80 up, hence
    // the cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || kMarks.find(c) != kMarks.npos;
}

bool sameName(std::string_view name, std::string_view known) {
    if (name.size() != known.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(known[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trimmedValue(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    return value;
}

RequestFrame refused(int status, std::string reason) {
    RequestFrame frame;
    frame.state = RequestFrame::State::refused;
    frame.status = status;
    frame.reason = std::move(reason);
    return frame;
}

// What the header fields tell of the request's frame.
struct Fields {
    std::size_t count = 0;
    std::size_t hosts = 0;
    std::size_t lengths = 0;
    std::string_view length;
};

// Reads one header field line into `fields`; a refusal, if it is one.
std::optional<RequestFrame> readField(std::string_view line, Fields& fields) {
    // Counted before the line is parsed, so fields of any name use up the limit: the 100th passes,
    // the 101st is refused.
    if (++fields.count > kFieldLimit) {
        return refused(
            431, "the request has more than " + std::to_string(kFieldLimit) + " header fields");
    }
    const std::size_t colon = line.find(':');
    // Without a colon this is the whole line, so the npos test below is what refuses it. It must
    // return before the value is cut, where npos + 1 would wrap to 0.
    const std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || name.empty()) {
        return refused(400, "a header line is not NAME: VALUE");
    }
    // A space is not a name character, so "Host : a" is refused here.
    for (const char c : name) {
        if (!isNameCharacter(c)) {
            return refused(400, "a header field's name holds a character no name holds");
        }
    }
    const std::string_view value = trimmedValue(line.substr(colon + 1));
    if (sameName(name, "Host")) {
        ++fields.hosts;
    } else if (sameName(name, "Content-Length")) {
        ++fields.lengths;
        // A view into the received bytes, not a copy. A repeated field overwrites it, but frameOf
        // refuses a count above one before reading it.
        fields.length = value;
    } else if (sameName(name, "Transfer-Encoding")) {
        return refused(411, "a body is sent whole, with its Content-Length, not in parts");
    } else if (sameName(name, "Expect")) {
        return refused(417, "the server expects nothing: send the body with the head");
    }
    return std::nullopt;
}

// The frame of a whole head of `headSize` bytes, from its fields.
RequestFrame frameOf(const Fields& fields, std::size_t headSize) {
    if (fields.hosts != 1) {
        return refused(400, "a request names its Host once");
    }
    if (fields.lengths > 1) {
        return refused(400, "a request gives its Content-Length once");
    }
    RequestFrame frame;
    frame.state = RequestFrame::State::whole;
    frame.headSize = headSize;
    if (fields.lengths == 0) {
        return frame;
    }
    const std::string_view length = fields.length;
    // The empty test is needed: find_first_not_of finds nothing in an empty value, which would
    // then pass as 0. Signs and lists such as "+5" or "5, 5" fail the digit test.
    if (length.empty() || length.find_first_not_of("0123456789") != std::string_view::npos) {
        return refused(400, "the Content-Length is not decimal digits");
    }
    for (const char digit : length) {
        frame.bodySize = frame.bodySize * 10 + static_cast<std::size_t>(digit - '0');
        // Checked after each digit, so the next multiplication starts from at most kBodyLimit and
        // cannot overflow, however long the number. "99999" goes 9, 99, 999, 9999, 99999 and is
        // refused at the last.
        if (frame.bodySize > kBodyLimit) {
            return refused(413, "the body is larger than " + std::to_string(kBodyLimit) + " bytes");
        }
    }
    return frame;
}

}  // namespace

RequestFrame readRequestFrame(std::string_view received) {
    Fields fields;
    std::size_t start = 0;
    for (bool requestLine = true;; requestLine = false) {
        const std::size_t end = received.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        // A line ending past the limit is left unread; the size test after the loop then refuses
        // the request.
        if (end + 1 > kHeadLimit) {
            break;
        }
        // The first test keeps end - 1 from reaching back into the line before, or below index 0.
        if (end == start || received[end - 1] != '\r') {
            return refused(400, "a line of the request's head does not end with CR LF");
        }
        // For "GET / HTTP/1.1" and CR LF at start 0, end is 15 and the line is 14 characters long.
        const std::string_view line = received.substr(start, end - 1 - start);
        start = end + 1;
        if (line.find('\r') != std::string_view::npos ||
            line.find('\0') != std::string_view::npos) {
            return refused(400, "a line of the request's head holds a CR or a NUL");
        }
        if (line.empty()) {
            if (requestLine) {
                return refused(400, "the request begins with an empty line");
            }
            RequestFrame frame = frameOf(fields, start);
            // start is already past the empty line, so it served as the head's size. With a head
            // of 60 bytes and a body of 10, 65 bytes received are incomplete and 70 are whole; a
            // refusal stays one.
            if (frame.state == RequestFrame::State::whole && received.size() < frame.size()) {
                frame.state = RequestFrame::State::incomplete;  // its body is still coming
            }
            return frame;
        }
        if (requestLine) {
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return refused(400, "a header field is folded onto a second line");
        }
        if (std::optional<RequestFrame> refusal = readField(line, fields)) {
            return *refusal;
        }
    }
    // At exactly the limit with no empty line found, its end could only come beyond the limit, so
    // waiting for more is pointless.
    if (received.size() >= kHeadLimit) {
        return refused(
            431, "the request's head is larger than " + std::to_string(kHeadLimit) + " bytes");
    }
    return RequestFrame{};
}

}  // namespace vorn::panelhost
