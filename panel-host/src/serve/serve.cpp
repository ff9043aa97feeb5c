#include "serve/serve.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "exit_codes.h"
#include "host/facility.h"
#include "host/real_clock.h"
#include "host/session.h"
#include "host/session_summary.h"
#include "host/trace.h"
#include "kit/panel_library.h"
#include "serve/listen_address.h"
#include "serve/live_feed.h"
#include "serve/page_server.h"
#include "serve/panel_view.h"

namespace vorn::panelhost {

namespace {

// 128 random bits in hexadecimal: what a page must show to send an event.
std::string freshToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
        token += word;
    }
    return token;
}

// SIGINT and SIGTERM, blocked in this thread and in every thread it starts
// after, are taken by a thread of their own: the first asks the host to
// destroy the panel and stop; a second, while that runs, leaves at once.
class StopSignals {
  public:
    explicit StopSignals(LiveFeed& feed) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGUSR1);  // wakes the thread to end it
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        thread_ = std::thread([this, &feed] { wait(feed); });
    }
    ~StopSignals() {
        finished_ = true;
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void wait(LiveFeed& feed) {
        bool asked = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) {
                if (finished_) {
                    return;
                }
                continue;
            }
            if (asked) {
                std::fputs("panel-host: stopped at once; the panel was not destroyed\n", stderr);
                std::_Exit(kExitInterrupted);
            }
            asked = true;
            feed.requestStop();
        }
    }

    sigset_t signals_;
    sigset_t before_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

void carryOut(const PageEvent& event, Session& session) {
    switch (event.kind) {
        case PageEvent::Kind::press:
            session.button(event.panel, event.id, event.text);
            break;
        case PageEvent::Kind::pick:
            session.button(event.panel, event.id, pickCommand(std::to_string(event.number)));
            break;
        case PageEvent::Kind::revertive:
            session.revertive(event.device, event.number, event.text);
            break;
        case PageEvent::Kind::query:
            session.query(event.text.c_str());
            break;
        case PageEvent::Kind::tick:
            session.advance(event.number);
            break;
    }
}

// The summary of a session of serve: it passed when the panel was built and
// broke no rule of the contract.
SessionSummary serveSummary(const Session& session, bool built) {
    SessionSummary summary = SessionSummary::of(session.host());
    summary.exitCode = built && summary.violations == 0 ? kExitPassed : kExitFailed;
    return summary;
}

// Carries out the pages' events and the timers' ticks until a stop is asked.
void servePanel(Session& session, LiveFeed& feed, const ViewTitle& title) {
    RealClock clock(session.host().state());
    while (!feed.stopRequested()) {
        const std::optional<PageEvent> event =
            feed.nextEvent(session.alive() ? clock.nextTick() : std::nullopt);
        if (feed.stopRequested()) {
            break;
        }
        if (session.alive()) {
            session.advanceTo(clock.simulatedNow());
        }
        if (event) {
            carryOut(*event, session);
        }
        feed.publish(panelView(session, title, ""), outlineOf(session), session.alive());
    }
}

void tellWhereServed(const ListenAddress& address, int port) {
    const std::string where = address.urlHost() + ":" + std::to_string(port);
    if (!address.loopback()) {
        std::fprintf(stderr,
                     "panel-host: warning: %s is not a loopback address; whoever reaches it can "
                     "open the page and work the panel\n",
                     where.c_str());
    }
    std::printf("panel-host: serving the panel at http://%s/ (Ctrl-C destroys it and stops)\n",
                where.c_str());
    std::fflush(stdout);
}

}  // namespace

int runServe(const ServeOptions& options) {
    const ListenReading listen = readListenAddress(options.listen);
    if (!listen.error.empty()) {
        std::fprintf(stderr, "panel-host: --listen %s: %s\n", options.listen.c_str(),
                     listen.error.c_str());
        return kExitWrongInput;
    }
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    std::unique_ptr<kit::PanelLibrary> library;
    try {
        library =
            std::make_unique<kit::PanelLibrary>(options.library, kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        std::fprintf(stderr, "panel-host: %s\n", error.what());
        return kExitWrongInput;
    }
    std::printf("panel-host: %s: %s\n", options.library.c_str(),
                kit::describe(library->layout()).c_str());
    signal(SIGPIPE, SIG_IGN);  // a page that goes away mid-answer is no reason to stop
    LiveFeed feed;
    PageServer server(feed, listen.address, freshToken());
    std::string error;
    if (!server.bind(error)) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        return kExitWrongInput;
    }
    StopSignals signals(feed);
    Trace trace(stdout, TraceStyle::full);
    trace.setTap([&feed](TraceKind kind, const std::string& line) { feed.addLine(kind, line); });
    const ViewTitle title{options.library, options.facilityPath, options.folder};
    Session session(library->factory(), facility, trace);
    if (!session.start(options.folder)) {
        writeSummary(trace, serveSummary(session, false));
        return kExitFailed;
    }
    feed.publish(panelView(session, title, ""), outlineOf(session), session.alive());
    server.start();
    tellWhereServed(listen.address, server.port());
    servePanel(session, feed, title);
    session.destroy();
    const SessionSummary summary = serveSummary(session, true);
    const std::string line = writeSummary(trace, summary);
    feed.publish(panelView(session, title, line), outlineOf(session), false);
    feed.close();
    server.stop();
    return summary.exitCode;
}

}  // namespace vorn::panelhost
