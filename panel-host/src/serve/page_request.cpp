/*
 * Turns what Boost.Beast's parser reports, and what it lets through, into refusals with an HTTP
 * status and a reason. A reader calls limitParser before its first read, hands the error of a
 * failed read to refusalOfError, and hands a head that was read whole to refusalOfHead before it
 * takes the body. An empty result means "close without an answer" from the first and "go on to the
 * body" from the second. Nothing here keeps state between calls.
 */
#include "serve/page_request.h"

#include <boost/beast/http/error.hpp>

#include <iterator>
#include <string_view>

namespace vorn::panelhost {

namespace {

std::string headTooLarge() {
    return "the request's head is larger than " + std::to_string(kHeadLimit) + " bytes";
}

std::string bodyTooLarge() {
    return "the body is larger than " + std::to_string(kBodyLimit) + " bytes";
}

constexpr char kNotDigits[] =
    "the Content-Length is not decimal digits, or is too long to read, or comes with "
    "Transfer-Encoding";
constexpr char kInParts[] = "a body is sent whole, with its Content-Length, not in parts";

}  // namespace

// Both limits count inclusively: a body of 16384 bytes is read, and one of 16385 ends the read
// with body_limit, which refusalOfError answers with 413.
void limitParser(PageRequestParser& parser) {
    parser.header_limit(static_cast<std::uint32_t>(kHeadLimit));
    parser.body_limit(kBodyLimit);
}

std::optional<Refusal> refusalOfError(const boost::beast::error_code& error) {
    // Error values are numbered afresh in each category, so the cast below means something only
    // for an error of Beast's HTTP category. An error of the socket or of a timer leaves here,
    // with no answer due.
    if (error.category() != http::make_error_code(http::error::header_limit).category()) {
        return std::nullopt;
    }
    switch (static_cast<http::error>(error.value())) {
        case http::error::header_limit:
        case http::error::buffer_overflow:
            return Refusal{431, headTooLarge()};
        case http::error::body_limit:
            return Refusal{413, bodyTooLarge()};
        case http::error::bad_method:
            return Refusal{400,
                           "the request does not begin with a method (METHOD TARGET HTTP/1.1)"};
        case http::error::bad_target:
            return Refusal{400, "the request's target holds a character no target holds"};
        case http::error::bad_version:
            return Refusal{400,
                           "the request line does not end with HTTP/1.0 or HTTP/1.1, then CR LF"};
        case http::error::bad_line_ending:
            return Refusal{400, "a line of the request's head does not end with CR LF"};
        case http::error::bad_field:
            return Refusal{400, "a header line is not NAME: VALUE, its name of token characters"};
        case http::error::bad_value:
            return Refusal{400,
                           "a header field's value holds a control character, or its line does "
                           "not end with CR LF"};
        case http::error::bad_obs_fold:
            return Refusal{400, "a header field is folded onto too long a second line"};
        case http::error::bad_content_length:
            return Refusal{400, kNotDigits};
        case http::error::multiple_content_length:
            return Refusal{400, "a request gives its Content-Length once"};
        case http::error::bad_transfer_encoding:
        case http::error::bad_chunk:
        case http::error::bad_chunk_extension:
            return Refusal{411, kInParts};
        case http::error::end_of_stream:
        case http::error::partial_message:
            return std::nullopt;  // the page closed the connection
        default:
            return Refusal{400, "the request cannot be read: " + error.message()};
    }
}

std::optional<Refusal> refusalOfHead(const PageRequestParser& parser, std::size_t headSize) {
    const PageRequest& head = parser.get();
    if (headSize > kHeadLimit) {
        return Refusal{431, headTooLarge()};
    }
    // The field list has no size of its own, so it is walked. A name sent twice counts twice: 100
    // fields pass, 101 are refused.
    if (static_cast<std::size_t>(std::distance(head.begin(), head.end())) > kFieldLimit) {
        return Refusal{
            431, "the request has more than " + std::to_string(kFieldLimit) + " header fields"};
    }
    if (head.count(http::field::transfer_encoding) > 0) {
        return Refusal{411, kInParts};
    }
    if (head.count(http::field::expect) > 0) {
        return Refusal{417, "the server expects nothing: send the body with the head"};
    }
    // This catches a missing Host as well as a repeated one.
    if (head.count(http::field::host) != 1) {
        return Refusal{400, "a request names its Host once"};
    }
    if (head.count(http::field::content_length) > 1) {
        return Refusal{400, "a request gives its Content-Length once"};
    }
    const auto length = head.find(http::field::content_length);
    // A value such as "5, 5" is a single field and passes the count above; the comma at index 1 is
    // the first byte that is no digit, so it is refused here.
    if (length != head.end() && std::string_view(length->value()).find_first_not_of("0123456789") !=
                                    std::string_view::npos) {
        return Refusal{400, kNotDigits};  // a list of lengths, which the parser takes
    }
    return std::nullopt;
}

}  // namespace vorn::panelhost
