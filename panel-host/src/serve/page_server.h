// The HTTP side of the live view: the page and its files, the view of the
// panel, a stream of server-sent events with the trace and each new view,
// the page's session as a script (GET /api/record), and the POST requests
// that queue events for the panel or start it again (/api/restart).
//
// Every request must name the server's own address as its Host, and an
// Origin, where one is sent, must be that address too. Where the server has
// a key, every request for the panel (its address under /api/) must carry
// it: as X-Panel-Key, or in the address (?key=KEY) of a stream, which a
// browser opens with no header of the page's. The page's own files hold
// nothing of the panel and need no key, so that a reload, which carries
// none, loads the page again. The page takes the key from the address serve
// prints and keeps it in its session storage, which is its origin's alone
// (this server's port with it): the browser keeps nothing that it sends to
// another server of the machine, on any port, and no other user of the
// machine can read the trace or work the panel. A request that names a key
// names the right one. The page's token must come with each event (as
// X-Panel-Token) and with a stream (as ?token=), so that no page of another
// site can send an event or take a stream's place. A request that cannot be
// read is answered 400 with the reason, and nothing is queued for it. A
// browser refused a page (it asks for HTML, not under /api/) is answered a
// page that says why and what to do; every other refusal is JSON.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serve/listen_address.h"
#include "serve/live_feed.h"
#include "serve/page_answer.h"
#include "serve/page_request.h"

namespace vorn::panelhost {

class PageConnections;

struct PageSecrets {
    std::string token;  // the page's: for its events and its streams
    std::string key;    // for every request for the panel; empty where none is needed
};

// 128 random bits in hexadecimal, for a token or a key.
std::string freshSecret();

// A request's address: its path, and the fields of its query
// (form-encoded; none where it cannot be read).
struct RequestTarget {
    std::string_view path;
    std::map<std::string, std::string> query;
};
RequestTarget targetOf(std::string_view target);

class PageServer {
  public:
    // Pages that may follow the panel at once; each holds a stream's thread.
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
    // Serves until stop(). Without a key, it warns that every user of the
    // machine may open the page.
    void start();
    // Stops serving. With the feed closed, every page has its last update
    // first (for a moment at most).
    void stop();

  private:
    PageAnswer answer(const PageRequest& request);
    std::optional<PageAnswer> refusalOfSender(const PageRequest& request,
                                              const RequestTarget& target) const;
    PageAnswer refusal(const PageRequest& request, const RequestTarget& target, int status,
                       std::string_view reason) const;
    bool keyOpens(const PageRequest& request, const RequestTarget& target) const;
    PageAnswer streamEvents(const PageRequest& request, const RequestTarget& target);
    std::optional<PageAnswer> refusalOfPost(const PageRequest& request) const;
    PageAnswer takeEvent(const PageRequest& request, std::string_view kind);
    PageAnswer takeRestart(const PageRequest& request);
    PageAnswer sessionRecord() const;

    LiveFeed& feed_;
    ListenAddress address_;
    PageSecrets secrets_;
    int port_ = 0;
    std::atomic<int> streams_{0};
    bool started_ = false;
    std::unique_ptr<PageConnections> connections_;
};

}  // namespace vorn::panelhost
