// The HTTP side of the live view: the page and its files, the view of the
// panel, a stream of server-sent events with the trace and each new view,
// and the POST requests that queue events for the panel.
//
// Every request must name the server's own address as its Host, and an
// Origin, where one is sent, must be that address too; an event needs the
// token that the page was served with. A request that cannot be read is
// answered 400 with the reason, and nothing is queued for it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "serve/listen_address.h"
#include "serve/live_feed.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vorn::panelhost {

class PageServer {
  public:
    // Pages that may follow the panel at once; each holds a serving thread.
    static constexpr int kStreamLimit = 16;
    // The largest request body read.
    static constexpr std::size_t kBodyLimit = 16 * 1024;

    PageServer(LiveFeed& feed, ListenAddress address, std::string token);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Takes the address; false, with `error` set, when it cannot.
    bool bind(std::string& error);
    // The port taken (the one picked, for port 0).
    int port() const noexcept { return port_; }
    // Serves on a thread of its own until stop().
    void start();
    // Stops serving. With the feed closed, every page has its last update
    // before the server stops.
    void stop();

  private:
    void route();
    bool fromOurPage(const httplib::Request& request, httplib::Response& response) const;
    void servePage(httplib::Response& response) const;
    void streamEvents(const httplib::Request& request, httplib::Response& response);
    void takeEvent(const httplib::Request& request, httplib::Response& response);

    LiveFeed& feed_;
    ListenAddress address_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> streams_{0};
};

}  // namespace vorn::panelhost
