#include "serve/serve.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "exit_codes.h"
#include "host/facility.h"
#include "serve/listen_address.h"
#include "serve/live_feed.h"
#include "serve/page_server.h"
#include "serve/panel_process.h"
#include "serve/serve_child.h"
#include "serve/serving_host.h"
#include "text/new_file.h"

namespace vorn::panelhost {

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal closed), blocked in this thread
// and in every thread it starts after, are taken by a thread of their own,
// which asks the host to stop.
class StopSignals {
  public:
    explicit StopSignals(LiveFeed& feed) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGHUP);
        sigaddset(&signals_, SIGUSR1);  // wakes the thread to end it
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        thread_ = std::thread([this, &feed] { wait(feed); });
    }
    ~StopSignals() {
        finished_ = true;
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
        // The host has stopped: a stop asked for since then changes nothing,
        // so it is dropped rather than ending the process once unblocked.
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void wait(LiveFeed& feed) {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) {
                if (finished_) {
                    return;
                }
                continue;
            }
            feed.requestStop();
        }
    }

    sigset_t signals_;
    sigset_t before_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Whether the record can be written where --record says: told before the
// panel is loaded, where it cannot.
bool recordPlaceTakesIt(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    return placeTakesNewFile(path, "the record");
}

int serveInParent(const ServeOptions& options) {
    const ListenReading listen = readListenAddress(options.listen);
    if (!listen.error.empty()) {
        std::fprintf(stderr, "panel-host: --listen %s: %s\n", options.listen.c_str(),
                     listen.error.c_str());
        return kExitWrongInput;
    }
    // The child reads the facility again; this process keeps none of it.
    if (!checkFacilityOption(options.facilityPath) || !recordPlaceTakesIt(options.recordPath)) {
        return kExitWrongInput;
    }
    signal(SIGPIPE, SIG_IGN);  // a page or a process that goes away is no reason to stop
    LiveFeed feed;
    StopSignals signals(feed);
    PageServer server(feed, listen.address,
                      PageSecrets{freshSecret(), options.withoutKey ? "" : freshSecret()});
    std::string error;
    if (!server.bind(error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        return kExitWrongInput;
    }
    PanelProcess panel;
    if (!panel.start(options, error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        return kExitFailed;
    }
    ServingHost host(options, listen.address, feed, server, panel);
    const int code = host.run();
    feed.close();
    server.stop();
    return code;
}

}  // namespace

int runServe(const ServeOptions& options, const ChildPlumbing& plumbing) {
    return plumbing.inChild() ? serveInChild(options, plumbing) : serveInParent(options);
}

}  // namespace vorn::panelhost
