// A page's request as the server reads it: Boost.Beast's request parser with
// the server's limits, set here for every reader of a request (the server's
// connections, the fuzz target), and what is refused of what the parser
// read, each refusal with its status and the reason. The head is read
// first and checked whole, so that a request whose body is not to be read
// (too large, in parts, or awaited with Expect) is refused before any of
// its body is taken.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace vorn::panelhost {

namespace http = boost::beast::http;

using PageRequest = http::request<http::string_body>;
using PageRequestParser = http::request_parser<http::string_body>;

// The limits of a request. A head (the request line, the header fields and
// the empty line after them) of 32 KB holds a long address and long fields
// with room to spare, where a browser sends one or two KB; a body of 16 KB
// holds any form the page sends, the same for every form.
inline constexpr std::size_t kHeadLimit = 32 * 1024;
inline constexpr std::size_t kFieldLimit = 100;
inline constexpr std::size_t kBodyLimit = 16 * 1024;

// A parser for one request, with the limits above.
void limitParser(PageRequestParser& parser);

struct Refusal {
    int status = 400;
    std::string reason;
};

// What the parser's error `error` refuses; nullopt for an error that ends
// the connection with no answer due (the page closed it, or went quiet).
std::optional<Refusal> refusalOfError(const boost::beast::error_code& error);

// What is refused of a head the parser read whole, `headSize` bytes of it:
// more than the limits, a Host not named once, a Content-Length not given
// once in decimal digits, a body in parts (Transfer-Encoding) or an Expect.
// The parser's own limit on the head counts the request line apart from the
// fields where they come in one read; the size it used is checked here.
std::optional<Refusal> refusalOfHead(const PageRequestParser& parser, std::size_t headSize);

}  // namespace vorn::panelhost
