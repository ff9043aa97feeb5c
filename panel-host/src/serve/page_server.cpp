/*
 * Serves the panel's page over HTTP: the page and its assets, a JSON view of the panel, a stream
 * of server-sent events, and the POSTs that queue events. A request passes fromOurPage() before it
 * is routed; the stream and the events also need the token that servePage() writes into the page.
 * LiveFeed is the link to the panel: streams wait on it for lines and views, and accepted forms go
 * into its queue. The calls go in the order bind(), start(), stop(), since the port that bind()
 * sets is part of the host check, the cookie's name and the page's address.
 */
#include "serve/page_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "serve/page_assets.h"
#include "serve/page_connections.h"
#include "serve/request_frame.h"
#include "text/json.h"

namespace vorn::panelhost {

namespace {

// A quiet stream gets a comment this often, so that a page that cannot take
// it is noticed; and it looks this often whether its page has gone, so that
// its place is free at once.
constexpr auto kStreamPulse = std::chrono::seconds(15);
constexpr auto kHangUpLook = std::chrono::milliseconds(100);
// How long the pages get at a stop to take their last update.
constexpr auto kLastUpdateGrace = std::chrono::seconds(1);

// Compared with the result of mediaType(), so it must stay in lower case and without parameters.
constexpr char kFormType[] = "application/x-www-form-urlencoded";

void answer(httplib::Response& response, int status, const std::string& json) {
    response.status = status;
    response.set_content(json, "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    // The reason may quote text from the request, so it goes through jsonString() and not straight
    // between quotes.
    answer(response, status, "{\"error\":" + jsonString(why) + "}");
}

// What the browser may do with what it is served: run only this server's
// script and style, talk only to this server, and show it in no frame.
httplib::Headers safeHeaders() {
    // Default headers, so refusals carry them too. The page holds the token and its response may
    // set the key, hence no-store. With script-src 'self' a script written inline in the page
    // would not run; it has to come from /page.js.
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
             "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

// Equal texts, compared in a time that does not tell where they differ.
bool sameSecret(std::string_view given, std::string_view secret) {
    // An empty secret matches nothing, not even an empty text, so a request without a token cannot
    // pass when none is set. carriesKey() handles an empty key before it comes here.
    if (given.size() != secret.size() || secret.empty()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Gathers the differing bits of all bytes; leaving the loop at the first difference would
        // let the time depend on its place.
        differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return differ == 0;
}

// The value of cookie `name` among the request's cookies; empty when none.
std::string cookieValue(const httplib::Request& request, std::string_view name) {
    const std::size_t count = request.get_header_value_count("Cookie");
    // Cookies may come in more than one Cookie header, so each is searched.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string cookies = request.get_header_value("Cookie", i);
        std::size_t start = 0;
        while (start <= cookies.size()) {
            std::size_t end = cookies.find(';', start);
            end = end == std::string::npos ? cookies.size() : end;
            // A view into `cookies`, which lives for this round only; the value found is copied
            // before it returns.
            std::string_view pair(cookies.data() + start, end - start);
            start = end + 1;
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            // The '=' must follow the name directly: "panel-host-key-80801=x" is no match for
            // "panel-host-key-8080". The size test comes first so that the index stays inside the
            // pair.
            if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
                pair[name.size()] == '=') {
                return std::string(pair.substr(name.size() + 1));
            }
        }
    }
    return "";
}

// The media type of a Content-Type, without its parameters, in lower case.
std::string mediaType(const std::string& contentType) {
    // Without a ';' find() gives npos and substr() takes the whole text. "Text/Plain ;
    // charset=utf-8" becomes "text/plain": cut at the ';', the space before it dropped, then
    // lowered.
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.pop_back();
    }
    for (char& c : type) {
        // The cast to unsigned char is needed because tolower() is undefined for negative values,
        // which a plain char above 127 may be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return type;
}

// A trace event with the lines of `update`, and a state event with its view,
// as server-sent events; empty when there is neither.
std::string streamMessages(const LiveFeed::Update& update) {
    std::string messages;
    if (!update.lines.empty()) {
        std::string lines = "[";
        for (const FeedLine& line : update.lines) {
            // Only the opening "[" is there before the first line, so a size above 1 means that a
            // comma is due.
            lines += lines.size() > 1 ? ",{\"n\":" : "{\"n\":";
            lines += std::to_string(line.number);
            // The count of skipped lines goes on the first line sent, where the gap is.
            if (&line == &update.lines.front() && update.skipped > 0) {
                lines += ",\"skipped\":" + std::to_string(update.skipped);
            }
            lines += ",\"kind\":" + jsonString(kindName(line.kind)) +
                     ",\"text\":" + jsonString(line.text) + "}";
        }
        // The id is the number of the next line wanted, not of the last one sent. A browser that
        // reconnects returns it as Last-Event-ID, and resumeLine() uses it unchanged as the new
        // cursor.
        messages +=
            "event: trace\nid: " + std::to_string(update.nextLine) + "\ndata: " + lines + "]\n\n";
    }
    if (update.view) {
        // The state event has no id, so the browser keeps that of the last trace event. The view
        // goes out as one data line and must hold no line break, which would end that line early.
        messages += "event: state\ndata: " + *update.view + "\n\n";
    }
    return messages;
}

// The line a page that reconnects saw last, by the id of its last event.
std::uint64_t resumeLine(const httplib::Request& request) {
    // A first connection has no such header; that, or an id that is no whole number, starts at 0.
    return kit::wholeNumber<std::uint64_t>(request.get_header_value("Last-Event-ID")).value_or(0);
}

}  // namespace

std::string freshSecret() {
    std::random_device device;
    std::string secret;
    for (int i = 0; i < 4; ++i) {
        // Eight hex digits and the closing NUL.
        char word[9];
        // The zeros in front keep the length fixed: 0x1f gives "0000001f". Four words make 32 hex
        // digits, 128 bits, which need no escaping in an address, a cookie or a header.
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
        secret += word;
    }
    return secret;
}

// An open stream holds its serving thread until it ends, so there are eight threads more than
// streams: with all streams taken, other requests are still answered. The handlers set here
// capture `this`.
PageServer::PageServer(LiveFeed& feed, ListenAddress address, PageSecrets secrets)
    : feed_(feed),
      address_(std::move(address)),
      secrets_(std::move(secrets)),
      server_(std::make_unique<ReceivingServer>(kStreamLimit + 8)) {
    server_->set_payload_max_length(kBodyLimit);
    server_->set_default_headers(safeHeaders());
    // SO_REUSEADDR alone: a port that another server holds is refused, where
    // SO_REUSEPORT would share it and split the requests between the two.
    server_->set_socket_options([this](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Not for the panel's process, which this program starts.
        fcntl(socket, F_SETFD, FD_CLOEXEC);
        // Kept for bind(), which sets the length of the queue on this socket.
        listening_ = socket;
    });
    route();
}

PageServer::~PageServer() {
    stop();
}

bool PageServer::bind(std::string& error) {
    // Cleared so that the error text cannot name the cause of some earlier failure; when the bind
    // leaves errno at 0, no cause is added.
    errno = 0;
    // Port 0 asks the system for a free port, and port_ then holds the one it gave. A failure
    // leaves -1 in both branches.
    if (address_.port == 0) {
        port_ = server_->bind_to_any_port(address_.host);
    } else {
        port_ = server_->bind_to_port(address_.host, address_.port) ? address_.port : -1;
    }
    if (port_ > 0) {
        // The system holds as many connections for the server to take as
        // wait for their requests at most.
        ::listen(listening_, PageConnections::kWaitingLimit);
        return true;
    }
    error = "cannot listen on " + address_.urlHost() + ":" + std::to_string(address_.port) +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

// Needs a successful bind(), as port_ is the real port only after it. With a key set, the address
// contains the key.
std::string PageServer::pageAddress() const {
    const std::string page = "http://" + address_.urlHost() + ":" + std::to_string(port_) + "/";
    return secrets_.key.empty() ? page : page + "?key=" + secrets_.key;
}

void PageServer::start() {
    {
        // A new thread inherits the signal mask of the thread that starts it, so the signals must
        // be blocked before the thread is made. The inner scope ends the block right after.
        SignalsBlocked blocked;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    // stop() ends only a server that runs.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PageServer::stop() {
    // Covers a server that was never started and a second call, such as the destructor's after an
    // explicit stop().
    if (!thread_.joinable()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLastUpdateGrace;
    // A stream ends itself once the feed reports that it is closed, and its release lowers
    // streams_. If the feed stays open, the whole grace passes and the streams are cut below.
    while (streams_ > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_->stop();
    // The listening thread is joined before stopAll(), so no newly accepted connection arrives
    // while the others are being closed.
    thread_.join();
    server_->stopAll();
}

bool PageServer::fromOurPage(const httplib::Request& request, httplib::Response& response) const {
    const std::string ours = address_.urlHost() + ":" + std::to_string(port_);
    const std::string host = request.get_header_value("Host");
    // A foreign name that resolves to this machine still reaches the server, but the browser then
    // sends that name as Host, and the request is refused here.
    if (!hostIsOurs(address_, port_, host)) {
        refuse(response, 403,
               "refused: the request is for host " + kit::quotedShown(host) + ", not for " + ours);
        return false;
    }
    // Browsers leave Origin out of ordinary page loads, so its absence is accepted; one that is
    // present must match.
    if (request.has_header("Origin") &&
        !originIsOurs(address_, port_, request.get_header_value("Origin"))) {
        refuse(response, 403,
               "refused: the request comes from " +
                   kit::quotedShown(request.get_header_value("Origin")) + ", not from http://" +
                   ours);
        return false;
    }
    // The refusal shows the form of the address with "..." in place of the key.
    if (!carriesKey(request)) {
        refuse(response, 403,
               "refused: the page opens only at the address panel-host serve printed, with its "
               "key (http://" +
                   ours + "/?key=...)");
        return false;
    }
    return true;
}

std::string PageServer::keyCookie() const {
    // Browsers do not keep cookies apart by port, so the port is part of the name: two servers on
    // one host would otherwise overwrite each other's key.
    return "panel-host-key-" + std::to_string(port_);
}

bool PageServer::carriesKey(const httplib::Request& request) const {
    // Without a key set, each request passes. Otherwise the first load brings the key in its
    // address, and later requests for style, script and data bring it in the cookie that
    // servePage() set.
    return secrets_.key.empty() || sameSecret(request.get_param_value("key"), secrets_.key) ||
           sameSecret(cookieValue(request, keyCookie()), secrets_.key);
}

void PageServer::route() {
    using httplib::Request;
    using httplib::Response;
    // Runs before the routes. Handled ends the request with the refusal that fromOurPage() wrote;
    // Unhandled lets the routing go on.
    server_->set_pre_routing_handler([this](const Request& request, Response& response) {
        return fromOurPage(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                              : httplib::Server::HandlerResponse::Handled;
    });
    server_->Get(
        "/", [this](const Request& request, Response& response) { servePage(request, response); });
    server_->Get("/page.css", [](const Request&, Response& response) {
        response.set_content(std::string(pageStyle()), "text/css; charset=utf-8");
    });
    server_->Get("/page.js", [](const Request&, Response& response) {
        response.set_content(std::string(pageScript()), "text/javascript; charset=utf-8");
    });
    // The icon, at the address a browser looks for it too.
    server_->Get(R"(/favicon\.(svg|ico))", [](const Request&, Response& response) {
        response.set_content(std::string(pageIcon()), "image/svg+xml");
    });
    server_->Get("/api/state", [this](const Request&, Response& response) {
        answer(response, 200, feed_.view());
    });
    server_->Get("/api/events", [this](const Request& request, Response& response) {
        streamEvents(request, response);
    });
    // The body is read here, whole, with the one limit of every request.
    server_->Post(
        "/api/(press|pick|revertive|query|tick)",
        [this](const Request& request, Response& response, const httplib::ContentReader& read) {
            std::string body;
            read([&body](const char* bytes, std::size_t size) {
                body.append(bytes, size);
                return true;
            });
            takeEvent(request, response, body);
        });
    server_->set_error_handler(httplib::Server::Handler([](const Request&, Response& response) {
        // A response that refuse() filled keeps its own reason. Only an error that the library
        // raised without a body gets a text here, so that errors reach the page as JSON too.
        if (response.body.empty()) {
            const std::string why =
                response.status == 413
                    ? "the body is larger than " + std::to_string(kBodyLimit) + " bytes"
                : response.status == 404
                    ? std::string("nothing is served at this address")
                    : "the request cannot be served (HTTP " + std::to_string(response.status) + ")";
            refuse(response, response.status, why);
        }
    }));
}

void PageServer::servePage(const httplib::Request& request, httplib::Response& response) const {
    static const std::string kMark = "@PANEL_TOKEN@";
    std::string page(pageHtml());
    // Only the first mark is replaced, so the page must hold it once. The token goes in unescaped
    // and must suit the place where the mark stands.
    const std::size_t mark = page.find(kMark);
    if (mark != std::string::npos) {
        page.replace(mark, kMark.size(), secrets_.token);
    }
    // The key of the address goes into a cookie that only this server's
    // pages send, and that no script reads.
    if (!secrets_.key.empty() && request.has_param("key")) {
        response.set_header(
            "Set-Cookie", keyCookie() + "=" + secrets_.key + "; Path=/; HttpOnly; SameSite=Strict");
    }
    response.set_content(page, "text/html; charset=utf-8");
}

void PageServer::streamEvents(const httplib::Request& request, httplib::Response& response) {
    // The token comes in the address here, unlike in takeEvent(), because a browser's EventSource
    // cannot set headers.
    if (!sameSecret(request.get_param_value("token"), secrets_.token)) {
        refuse(response, 403,
               "refused: a stream of the panel is opened by its page, with the page's token");
        return;
    }
    // Counts first and looks at the old value, so two requests at once cannot both take the last
    // place: an old value of kStreamLimit - 1 gets in, kStreamLimit is counted back and refused. A
    // place taken is given back by the provider's release callback below.
    if (streams_.fetch_add(1) >= kStreamLimit) {
        --streams_;
        refuse(response, 503,
               std::to_string(kStreamLimit) + " pages follow the panel already; close one");
        return;
    }
    struct Cursor {
        std::uint64_t nextLine;
        std::uint64_t viewVersion;
        std::chrono::steady_clock::time_point lastWrite;
    };
    // Shared, because the provider is called again and again after this method has returned, and
    // the library may copy the callable; each copy must move the same cursor.
    auto cursor =
        std::make_shared<Cursor>(Cursor{resumeLine(request), 0, std::chrono::steady_clock::now()});
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](std::size_t, httplib::DataSink& sink) {
            // Returns after kHangUpLook at the latest, even with no news, so that a page that has
            // gone is noticed in the check that follows.
            const LiveFeed::Update update =
                feed_.waitForUpdate(cursor->nextLine, cursor->viewVersion, kHangUpLook);
            if (!sink.is_writable()) {
                return false;  // the page has gone
            }
            std::string messages = streamMessages(update);
            const auto now = std::chrono::steady_clock::now();
            // In a quiet feed each round lasts about 100 ms, so some 150 rounds pass without a
            // write before the 15 seconds are over and a comment is sent.
            if (messages.empty() && !update.closed) {
                if (now - cursor->lastWrite < kStreamPulse) {
                    return true;
                }
                // A line that starts with ':' is a comment in an event stream; the browser drops
                // it and the page sees no event.
                messages = ": the host is here\n\n";
            }
            if (!messages.empty() && !sink.write(messages.data(), messages.size())) {
                return false;
            }
            // The cursor moves only after the write succeeded. Any write, the comment too, starts
            // the quiet time anew.
            cursor->nextLine = update.nextLine;
            cursor->viewVersion = update.viewVersion;
            cursor->lastWrite = now;
            // Checked after the write, so the last lines and view go out before the stream is
            // ended.
            if (update.closed) {
                sink.done();
            }
            return true;
        },
        [this](bool) { --streams_; });
}

void PageServer::takeEvent(const httplib::Request& request, httplib::Response& response,
                           const std::string& body) {
    // The token is checked before anything in the body is read as a form, so a request without it
    // learns nothing about controls or lists.
    if (!sameSecret(request.get_header_value("X-Panel-Token"), secrets_.token)) {
        refuse(response, 403,
               "refused: the request carries no X-Panel-Token of a page this server gave");
        return;
    }
    const std::string type = request.get_header_value("Content-Type");
    // Exactly one Content-Type is accepted; parameters such as a charset do not matter, as
    // mediaType() cuts them off.
    if (request.get_header_value_count("Content-Type") != 1 || mediaType(type) != kFormType) {
        refuse(
            response, 400,
            std::string("an event is sent as ") + kFormType + ", not as " + kit::quotedShown(type));
        return;
    }
    // Looks at the raw target, so even a lone '?' at its end is refused.
    if (request.target.find('?') != std::string::npos) {
        refuse(response, 400, "an event takes its fields in the body, not in the address");
        return;
    }
    FormReading form = readForm(body);
    // The word that the route's pattern captured; it has to be one of the names in the event
    // table.
    const std::string kind = request.matches[1].str();
    // The form is checked against the outline of this moment. A body that could not be split skips
    // the event reader and keeps its own error.
    const PageEventReading reading = form.error.empty()
                                         ? readPageEvent(kind, form.fields, feed_.outline())
                                         : PageEventReading{{}, form.error};
    if (!reading.error.empty()) {
        refuse(response, 400, reading.error);
        return;
    }
    // The event just read served only as a check: what is queued is the form, its kind and raw
    // fields. They are moved out, so `form` must not be used afterwards.
    switch (feed_.queue(PageForm{kind, std::move(form.fields)})) {
        case LiveFeed::Queued::queued:
            // 202 says that the event waits in the queue, not that the panel has handled it.
            answer(response, 202, "{\"queued\":true}");
            break;
        case LiveFeed::Queued::full:
            // A full queue is passing, so the page is told to try again; a panel that is gone gets
            // 409 without that advice.
            refuse(response, 503,
                   std::to_string(LiveFeed::kQueueLimit) + " events wait already; try again");
            break;
        case LiveFeed::Queued::gone:
            refuse(response, 409, "the panel is gone");
            break;
    }
}

}  // namespace vorn::panelhost
