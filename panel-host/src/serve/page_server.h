// The HTTP side of the live view: the page and its files, the view of the
// panel, a stream of server-sent events with the trace and each new view,
// and the POST requests that queue events for the panel.
//
// Every request must name the server's own address as its Host, and an
// Origin, where one is sent, must be that address too. Where the server has
// a key, every request must carry it: the first in its address (?key=KEY,
// the address serve prints), which gives the browser a cookie that carries
// it from then on; so no other user of the machine can read the trace or
// work the panel. The page's token must come with each event (as
// X-Panel-Token) and with a stream (as ?token=), so that no page of another
// site can send an event or take a stream's place. A request that cannot be
// read is answered 400 with the reason, and nothing is queued for it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "serve/listen_address.h"
#include "serve/live_feed.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vorn::panelhost {

class ReceivingServer;

struct PageSecrets {
    std::string token;  // the page's: for its events and its streams
    std::string key;    // for every request; empty where none is needed
};

// 128 random bits in hexadecimal, for a token or a key.
std::string freshSecret();

class PageServer {
  public:
    // Pages that may follow the panel at once; each holds a serving thread.
    static constexpr int kStreamLimit = 16;

    PageServer(LiveFeed& feed, ListenAddress address, PageSecrets secrets);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Takes the address; false, with `error` set, when it cannot.
    bool bind(std::string& error);
    // The port taken (the one picked, for port 0).
    int port() const noexcept { return port_; }
    // The address that opens the page, with its key.
    std::string pageAddress() const;
    // Serves on a thread of its own until stop().
    void start();
    // Stops serving. With the feed closed, every page has its last update
    // first (for a moment at most).
    void stop();

  private:
    void route();
    bool fromOurPage(const httplib::Request& request, httplib::Response& response) const;
    bool carriesKey(const httplib::Request& request) const;
    std::string keyCookie() const;
    void servePage(const httplib::Request& request, httplib::Response& response) const;
    void streamEvents(const httplib::Request& request, httplib::Response& response);
    void takeEvent(const httplib::Request& request, httplib::Response& response,
                   const std::string& body);

    LiveFeed& feed_;
    ListenAddress address_;
    PageSecrets secrets_;
    int port_ = 0;
    int listening_ = -1;  // the socket the server listens on
    std::unique_ptr<ReceivingServer> server_;
    std::thread thread_;
    std::atomic<int> streams_{0};
};

}  // namespace vorn::panelhost
