#include "serve/page_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "serve/page_assets.h"
#include "text/json.h"

namespace vorn::panelhost {

namespace {

// A quiet stream gets a comment this often, so that a page that has gone
// is noticed and its thread freed.
constexpr auto kStreamPulse = std::chrono::seconds(15);

void answer(httplib::Response& response, int status, const std::string& json) {
    response.status = status;
    response.set_content(json, "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    answer(response, status, "{\"error\":" + jsonString(why) + "}");
}

// What the browser may do with what it is served: run only this server's
// script and style, talk only to this server, and show it in no frame.
httplib::Headers safeHeaders() {
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
             "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

// A trace event with the lines of `update`, and a state event with its view,
// as server-sent events; empty when there is neither.
std::string streamMessages(const LiveFeed::Update& update) {
    std::string messages;
    if (!update.lines.empty()) {
        std::string lines = "[";
        for (const FeedLine& line : update.lines) {
            lines += lines.size() > 1 ? ",{\"n\":" : "{\"n\":";
            lines += std::to_string(line.number);
            if (&line == &update.lines.front() && update.skipped > 0) {
                lines += ",\"skipped\":" + std::to_string(update.skipped);
            }
            lines += ",\"kind\":" + jsonString(kindName(line.kind)) +
                     ",\"text\":" + jsonString(line.text) + "}";
        }
        messages +=
            "event: trace\nid: " + std::to_string(update.nextLine) + "\ndata: " + lines + "]\n\n";
    }
    if (update.view) {
        messages += "event: state\ndata: " + *update.view + "\n\n";
    }
    return messages;
}

// The line a page that reconnects saw last, by the id of its last event.
std::uint64_t resumeLine(const httplib::Request& request) {
    return kit::wholeNumber<std::uint64_t>(request.get_header_value("Last-Event-ID")).value_or(0);
}

}  // namespace

PageServer::PageServer(LiveFeed& feed, ListenAddress address, std::string token)
    : feed_(feed),
      address_(std::move(address)),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kStreamLimit + 8); };
    server_->set_payload_max_length(kBodyLimit);
    server_->set_keep_alive_timeout(2);
    server_->set_default_headers(safeHeaders());
    // SO_REUSEADDR alone: a port that another server holds is refused, where
    // SO_REUSEPORT would share it and split the requests between the two.
    server_->set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    route();
}

PageServer::~PageServer() {
    stop();
}

bool PageServer::bind(std::string& error) {
    errno = 0;
    if (address_.port == 0) {
        port_ = server_->bind_to_any_port(address_.host);
    } else {
        port_ = server_->bind_to_port(address_.host, address_.port) ? address_.port : -1;
    }
    if (port_ > 0) {
        return true;
    }
    error = "cannot listen on " + address_.urlHost() + ":" + std::to_string(address_.port) +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

void PageServer::start() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() ends only a server that runs.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PageServer::stop() {
    if (!thread_.joinable()) {
        return;
    }
    // The server ends no stream in the middle: each page gets the last
    // update first (bounded by the time a write may take).
    const auto deadline = std::chrono::steady_clock::now() + kStreamPulse;
    while (streams_ > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_->stop();
    thread_.join();
}

bool PageServer::fromOurPage(const httplib::Request& request, httplib::Response& response) const {
    const std::string ours = address_.urlHost() + ":" + std::to_string(port_);
    const std::string host = request.get_header_value("Host");
    if (!hostIsOurs(address_, port_, host)) {
        refuse(response, 403,
               "refused: the request is for host " + kit::quotedShown(host) + ", not for " + ours);
        return false;
    }
    if (request.has_header("Origin") &&
        !originIsOurs(address_, port_, request.get_header_value("Origin"))) {
        refuse(response, 403,
               "refused: the request comes from " +
                   kit::quotedShown(request.get_header_value("Origin")) + ", not from http://" +
                   ours);
        return false;
    }
    return true;
}

void PageServer::route() {
    using httplib::Request;
    using httplib::Response;
    server_->set_pre_routing_handler([this](const Request& request, Response& response) {
        return fromOurPage(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                              : httplib::Server::HandlerResponse::Handled;
    });
    server_->Get("/", [this](const Request&, Response& response) { servePage(response); });
    server_->Get("/page.css", [](const Request&, Response& response) {
        response.set_content(std::string(pageStyle()), "text/css; charset=utf-8");
    });
    server_->Get("/page.js", [](const Request&, Response& response) {
        response.set_content(std::string(pageScript()), "text/javascript; charset=utf-8");
    });
    server_->Get("/api/state", [this](const Request&, Response& response) {
        answer(response, 200, feed_.view());
    });
    server_->Get("/api/events", [this](const Request& request, Response& response) {
        streamEvents(request, response);
    });
    server_->Post(
        "/api/(press|pick|revertive|query|tick)",
        [this](const Request& request, Response& response) { takeEvent(request, response); });
    server_->set_error_handler(httplib::Server::Handler([](const Request&, Response& response) {
        if (response.body.empty()) {
            const std::string why =
                response.status == 413
                    ? "the request is larger than " + std::to_string(kBodyLimit) + " bytes"
                : response.status == 404
                    ? std::string("nothing is served at this address")
                    : "the request cannot be served (HTTP " + std::to_string(response.status) + ")";
            refuse(response, response.status, why);
        }
    }));
}

void PageServer::servePage(httplib::Response& response) const {
    static const std::string kMark = "@PANEL_TOKEN@";
    std::string page(pageHtml());
    const std::size_t mark = page.find(kMark);
    if (mark != std::string::npos) {
        page.replace(mark, kMark.size(), token_);
    }
    response.set_content(page, "text/html; charset=utf-8");
}

void PageServer::streamEvents(const httplib::Request& request, httplib::Response& response) {
    if (streams_.fetch_add(1) >= kStreamLimit) {
        --streams_;
        refuse(response, 503,
               std::to_string(kStreamLimit) + " pages follow the panel already; close one");
        return;
    }
    struct Cursor {
        std::uint64_t nextLine;
        std::uint64_t viewVersion;
    };
    auto cursor = std::make_shared<Cursor>(Cursor{resumeLine(request), 0});
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](std::size_t, httplib::DataSink& sink) {
            const LiveFeed::Update update =
                feed_.waitForUpdate(cursor->nextLine, cursor->viewVersion, kStreamPulse);
            cursor->nextLine = update.nextLine;
            cursor->viewVersion = update.viewVersion;
            std::string messages = streamMessages(update);
            if (messages.empty()) {
                messages = ": the host is here\n\n";
            }
            if (!sink.write(messages.data(), messages.size())) {
                return false;
            }
            if (update.closed) {
                sink.done();
            }
            return true;
        },
        [this](bool) { --streams_; });
}

void PageServer::takeEvent(const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("X-Panel-Token") != token_) {
        refuse(response, 403,
               "refused: the request carries no X-Panel-Token of a page this server gave");
        return;
    }
    static const std::string kFormType = "application/x-www-form-urlencoded";
    const std::string type = request.get_header_value("Content-Type");
    if (type.compare(0, kFormType.size(), kFormType) != 0) {
        refuse(response, 400,
               "an event is sent as " + kFormType + ", not as " + kit::quotedShown(type));
        return;
    }
    if (request.target.find('?') != std::string::npos) {
        refuse(response, 400, "an event takes its fields in the body, not in the address");
        return;
    }
    const FormReading form = readForm(request.body);
    const PageEventReading reading =
        form.error.empty() ? readPageEvent(request.matches[1].str(), form.fields, feed_.outline())
                           : PageEventReading{{}, form.error};
    if (!reading.error.empty()) {
        refuse(response, 400, reading.error);
        return;
    }
    switch (feed_.queue(reading.event)) {
        case LiveFeed::Queued::queued:
            answer(response, 202, "{\"queued\":true}");
            break;
        case LiveFeed::Queued::full:
            refuse(response, 503,
                   std::to_string(LiveFeed::kQueueLimit) + " events wait already; try again");
            break;
        case LiveFeed::Queued::gone:
            refuse(response, 409, "the panel is gone");
            break;
    }
}

}  // namespace vorn::panelhost
