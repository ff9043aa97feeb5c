#include "serve/serve_child.h"

#include <poll.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "exit_codes.h"
#include "host/facility.h"
#include "host/real_clock.h"
#include "host/session.h"
#include "host/session_summary.h"
#include "host/trace.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "script/script_writer.h"
#include "serve/page_event.h"
#include "serve/panel_view.h"

namespace vorn::panelhost {

namespace {

constexpr char kTeardown[] = "teardown";

// The host event of what a page asked for.
HostEvent hostEventOf(const PageEvent& event) {
    switch (event.kind) {
        case PageEvent::Kind::press:
            return event::Button::plain(event.panel, event.id, event.text);
        case PageEvent::Kind::pick:
            return event::Button::plain(event.panel, event.id,
                                        pickCommand(std::to_string(event.number)));
        case PageEvent::Kind::revertive:
            return event::Revertive{event.device, event.number, event.text};
        case PageEvent::Kind::query:
            return event::Query{event.text, false};
        case PageEvent::Kind::tick:
            break;
    }
    return event::Tick{event.number};
}

struct Delivery {
    Session& session;
    void operator()(const event::Button& button) const { session.button(button); }
    void operator()(const event::Revertive& revertive) const {
        session.revertive(revertive.device, revertive.index, revertive.text);
    }
    void operator()(const event::Query& query) const { session.query(query.text->c_str()); }
    void operator()(const event::Tick& tick) const { session.advance(tick.ms); }
    template <class Other>
    void operator()(const Other&) const {}
};

// The panel's session in the child: each step told to the parent and to
// the report as it begins, and the view after it. The session's clock
// follows the real one from the start.
class ChildSession {
  public:
    ChildSession(Session& session, const ViewTitle& title, ChildReporter& progress,
                 LiveWriter& parent)
        : session_(session),
          title_(title),
          progress_(progress),
          parent_(parent),
          clock_(session.host().state()) {}

    template <class Call>
    void step(const Location& where, const std::string& what, Call call) {
        progress_.beginStep(where, what);
        parent_.busy(where, what);
        call();
        if (where.file != kTeardown) {
            publish("");
        }
        parent_.idle();
    }

    // The view after a step; `summary` once the panel is destroyed at the end.
    void publish(const std::string& summary) {
        ViewContext context{title_, PanelEnd{summary, ""}, clock_.simulatedNow(),
                            session_.alive() && !tornDown_, picks_};
        if (built_ && !session_.alive() && summary.empty()) {
            context.end.gone = whyGone(session_);
        }
        parent_.view(session_.alive(), panelView(session_, context));
        parent_.outline(outlineFields(outlineOf(session_)));
    }

    // Builds the panel; false when the factory gives none.
    bool start(const std::string& folder) {
        step(Location{"start-up"}, "load_vorn_client_script",
             [&] { built_ = session_.start(folder); });
        return built_;
    }

    // Destroys the panel, if it still lives, as the last step.
    void finish() {
        tornDown_ = true;
        step(Location{kTeardown}, "destroy the panel", [&] { session_.destroy(); });
    }

    // A page's event, read against what the host holds now.
    void deliver(const LiveRecord& record) {
        const PageEventReading reading =
            readPageEvent(record.name, record.fields, outlineOf(session_));
        if (!reading.error.empty()) {
            step(Location{"page", ++pageEvents_}, record.name, [&] {
                session_.trace().writeText(
                    TraceKind::note,
                    "the page's " + record.name + " is not delivered: " + reading.error);
            });
            return;
        }
        if (reading.event.kind == PageEvent::Kind::pick) {
            picks_[ControlName{reading.event.panel, reading.event.id}] = reading.event.number;
        }
        const HostEvent event = hostEventOf(reading.event);
        step(Location{"page", ++pageEvents_}, scriptLine(event).value_or(record.name),
             [&] { std::visit(Delivery{session_}, event); });
    }

    // Takes the parent's events and ticks the timers until a stop, or until
    // the parent has gone.
    void serve() {
        LiveReader parent(STDIN_FILENO);
        for (;;) {
            while (std::optional<LiveRecord> record = parent.next()) {
                if (record->kind == LiveRecord::Kind::stop) {
                    return;
                }
                if (record->kind == LiveRecord::Kind::event) {
                    catchUp();
                    deliver(*record);
                }
            }
            const std::int64_t wait = session_.alive() ? clock_.untilNextTick() : -1;
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready =
                wait == 0 ? 0 : ::poll(&input, 1, wait < 0 || wait > INT_MAX ? -1 : int(wait));
            if (ready > 0 && !parent.readSome()) {
                return;
            }
            if (ready == 0) {
                catchUp();
            }
        }
    }

    // The session's clock brought to the real one: the timer ticks due by
    // then as a step of their own; with none due, the clock only moves on,
    // so that a tick from the page moves it ahead from where it is now.
    void catchUp() {
        const std::int64_t now = clock_.simulatedNow();
        if (!session_.alive()) {
            return;
        }
        const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
        if (!next || *next > now) {
            session_.advanceTo(now);
            return;
        }
        step(Location{"timers"}, "the running timers tick on the real clock",
             [&] { session_.advanceTo(now); });
    }

  private:
    Session& session_;
    const ViewTitle& title_;
    ChildReporter& progress_;
    LiveWriter& parent_;
    RealClock clock_;
    std::map<ControlName, std::int32_t> picks_;
    bool built_ = false;
    bool tornDown_ = false;
    int pageEvents_ = 0;
};

// The summary of a session of serve: it passed when the panel was built and
// broke no rule of the contract.
SessionSummary serveSummary(const Session& session, bool built) {
    SessionSummary summary = SessionSummary::of(session.host());
    summary.exitCode = built && summary.violations == 0 ? kExitPassed : kExitFailed;
    return summary;
}

int serveSession(const ServeOptions& options, ChildReporter& progress, LiveWriter& parent) {
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    progress.beginStep(Location{"start-up"}, "load the panel library " + options.library);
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
    std::fflush(stdout);
    Trace trace(stdout, TraceStyle::full);
    trace.setTap([&progress, &parent](TraceKind kind, const std::string& line) {
        progress.traceLine(line);
        parent.line(kindName(kind), line);
    });
    const ViewTitle title{options.library, options.facilityPath, options.folder};
    Session session(library->factory(), facility, trace);
    ChildSession child(session, title, progress, parent);
    if (!child.start(options.folder)) {
        writeSummary(trace, serveSummary(session, false));
        return kExitFailed;
    }
    parent.ready();
    child.serve();
    child.finish();
    const SessionSummary summary = serveSummary(session, true);
    child.publish(writeSummary(trace, summary));
    return summary.exitCode;
}

}  // namespace

int serveInChild(const ServeOptions& options) {
    prepareChildProcess();
    // Ctrl-C reaches the parent too, which asks this child for the teardown.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    ChildReporter progress(options.childReport);
    LiveWriter parent(kLiveFeedDescriptor);
    const int code = serveSession(options, progress, parent);
    std::fflush(stdout);
    progress.end(code);
    return code;
}

}  // namespace vorn::panelhost
