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
#include "serve/page_event.h"
#include "serve/panel_view.h"

namespace vorn::panelhost {

namespace {

constexpr char kTeardown[] = "teardown";

// The panel's session in the child: each step told to the parent and to
// the report as it begins, and the view after it. The session's clock
// follows the real one from the start.
class ChildSession {
  public:
    ChildSession(Session& session, const ViewTitle& title, ChildReporter& parent)
        : session_(session), title_(title), parent_(parent), clock_(session.host().state()) {}

    template <class Call>
    void step(const Location& where, const std::string& what, Call call) {
        parent_.beginStep(where, what);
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
             [&] { built_ = session_.deliver(event::Load{folder}).built; });
        return built_;
    }

    // Destroys the panel, if it still lives, as the last step.
    void finish() {
        tornDown_ = true;
        step(Location{kTeardown}, "destroy the panel", [&] { session_.deliver(event::Destroy{}); });
    }

    // A page's event as the parent read it: the event's script line that its
    // record carries, read back and delivered.
    void deliver(const std::string& line) {
        const EventReading reading = eventOfRecord(line);
        const Location where{"page", ++pageEvents_};
        if (!reading.event) {
            step(where, line, [&] {
                session_.trace().writeText(TraceKind::note,
                                           "the page's event " + briefQuoted(line) +
                                               " is not delivered: " + reading.problem);
            });
            return;
        }
        keepPick(*reading.event);
        step(where, line, [&] { session_.deliver(*reading.event); });
    }

    // A button event with a pick's command on a list the page shows is a
    // pick: the page marks its entry.
    void keepPick(const HostEvent& event) {
        const auto* button = std::get_if<event::Button>(&event);
        if (button == nullptr) {
            return;
        }
        const ControlName list{button->panel, button->id};
        const std::optional<std::int32_t> entry = pickedEntry(button->command);
        if (entry && outlineOf(session_).lists.count(list) > 0) {
            picks_[list] = *entry;
        }
    }

    // Takes the parent's events and ticks the timers until a stop, or until
    // the parent has gone.
    void serve() {
        RecordReader parent;
        Record record;
        for (;;) {
            while (parent.next(record)) {
                if (record.tag == RecordTag::stop) {
                    return;
                }
                if (record.tag == RecordTag::pageEvent) {
                    catchUp();
                    deliver(record.fields[0]);
                }
            }
            const std::int64_t wait = session_.alive() ? clock_.untilNextTick() : -1;
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready =
                wait == 0 ? 0 : ::poll(&input, 1, wait < 0 || wait > INT_MAX ? -1 : int(wait));
            if (ready > 0 && parent.readSome(STDIN_FILENO) != RecordReader::Read::some) {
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
        const event::Tick tick{now - session_.host().state().now()};
        const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
        if (!next || *next > now) {
            session_.deliver(tick);
            return;
        }
        step(Location{"timers"}, "the running timers tick on the real clock",
             [&] { session_.deliver(tick); });
    }

  private:
    Session& session_;
    const ViewTitle& title_;
    ChildReporter& parent_;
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

int serveSession(const ServeOptions& options, ChildReporter& parent) {
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    parent.beginStep(Location{"start-up"}, "load the panel library " + options.library);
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
    trace.setTap([&parent](TraceKind kind, const std::string& line) {
        if (kind == TraceKind::host) {
            parent.hostEvent(line);
        } else {
            parent.traceLine(kindName(kind), line);
        }
    });
    const ViewTitle title{options.library, options.facilityPath, options.folder};
    Session session(library->factory(), facility, trace);
    ChildSession child(session, title, parent);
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

int serveInChild(const ServeOptions& options, const ChildPlumbing& plumbing) {
    prepareChildProcess();
    // Ctrl-C reaches the parent too, which asks this child for the teardown.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    ChildReporter parent(plumbing.channel);
    const int code = serveSession(options, parent);
    std::fflush(stdout);
    parent.end(code);
    return code;
}

}  // namespace vorn::panelhost
