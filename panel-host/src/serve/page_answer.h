// What the server answers a page's request: a whole response, or the head
// of a stream of server-sent events whose parts a source gives as they come.
// Every response carries the headers that say what the browser may do with
// it (only this server's script and style, no frame, nothing kept).
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "serve/page_request.h"

namespace vorn::panelhost {

using PageResponse = http::response<http::string_body>;

// One part of a stream: the text to write (none yet, where empty), and
// whether the stream ends after it.
struct StreamPart {
    std::string text;
    bool last = false;
};
// Gives a stream's next part, waiting a moment at most for it; called on a
// thread of the stream's own.
using StreamSource = std::function<StreamPart()>;

struct PageAnswer {
    PageResponse response;
    // Set for a stream: `response` is its head, and its body stays empty.
    StreamSource stream;
};

using Answerer = std::function<PageAnswer(const PageRequest&)>;

// A response of `status` with `body` of `contentType`, and the headers above.
PageResponse pageResponse(int status, std::string_view contentType, std::string body);
// A JSON answer; a refusal's is {"error": REASON}.
PageAnswer jsonAnswer(int status, std::string json);
PageAnswer refusalAnswer(int status, std::string_view reason);

}  // namespace vorn::panelhost
