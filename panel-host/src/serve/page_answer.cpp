/*
 * Builds answers in layers: pageResponse sets status, type, headers and body, jsonAnswer makes of
 * it an answer without a stream, and refusalAnswer puts a reason into a JSON object for
 * jsonAnswer.
 */
#include "serve/page_answer.h"

#include <boost/beast/http/field.hpp>

#include "text/json.h"

namespace vorn::panelhost {

PageResponse pageResponse(int status, std::string_view contentType, std::string body) {
    // Beast writes the HTTP version as a number: 11 is HTTP/1.1.
    PageResponse response(static_cast<http::status>(status), 11);
    response.set(http::field::content_type, contentType);
    // Run only this server's script and style, talk only to this server,
    // and be shown in no frame.
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                 "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set(http::field::x_frame_options, "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(body);
    return response;
}

PageAnswer jsonAnswer(int status, std::string json) {
    // The empty source marks a whole response, as opposed to a stream's head.
    return PageAnswer{pageResponse(status, "application/json", std::move(json)), nullptr};
}

PageAnswer refusalAnswer(int status, std::string_view reason) {
    // No quotes are added around the reason here, so jsonString has to supply them.
    return jsonAnswer(status, "{\"error\":" + jsonString(reason) + "}");
}

}  // namespace vorn::panelhost
