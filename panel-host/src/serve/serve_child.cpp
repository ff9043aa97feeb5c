#include "serve/serve_child.h"

#include <poll.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <variant>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "exit_codes.h"
#include "host/event_log.h"
#include "host/facility.h"
#include "host/real_clock.h"
#include "host/session.h"
#include "host/session_summary.h"
#include "host/trace.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/program_command.h"
#include "process/progress_watchdog.h"
#include "script/script_writer.h"
#include "serve/page_event.h"
#include "serve/panel_view.h"
#include "text/shell_word.h"

namespace vorn::panelhost {

namespace {

constexpr char kTeardown[] = "teardown";

// The command that plays the record of the page's session.
std::string playBackCommand(const ServeOptions& options) {
    std::string command = programCommand() + " run " + shellWord(options.library);
    if (!options.layout.empty()) {
        command += " --layout " + shellWord(options.layout);
    }
    return command + " --facility " + shellWord(options.facilityPath) + " --folder " +
           shellWord(options.folder) + " --script " + shellWord(recordScriptPath(options));
}

// The page's session as a script, written by run's recorder
// (script/script_writer.h) and told to the parent after each step: the
// start-up and the events of the pages and of the real clock, each with
// what it caused. The teardown at the end is no part of it: run tears the
// panel down itself at the end of the script it plays.
class PageRecord {
  public:
    explicit PageRecord(const ServeOptions& options) : recorder_(text_) {
        recorder_.comment(
            "A session of the page of panel-host serve, recorded as a script. To play it "
            "back:\n  " +
            playBackCommand(options));
        log_.setListener(&recorder_);
    }
    PageRecord(const PageRecord&) = delete;
    PageRecord& operator=(const PageRecord&) = delete;

    // Where the session's events go.
    EventLog& log() noexcept { return log_; }
    // What was written since it last told, to the parent.
    void tell(ChildReporter& parent) {
        if (!text_.str().empty()) {
            parent.recordText(text_.str());
            text_.str("");
        }
    }
    // The events from now on are not recorded.
    void close(ChildReporter& parent) {
        log_.setListener(nullptr);
        tell(parent);
    }

  private:
    std::ostringstream text_;
    SessionRecorder recorder_;
    EventLog log_;
};

// The panel's session in the child: each step told to the parent and to
// the report as it begins, timed by the watchdog while it lasts (only the
// panel's time counts, never the view the host builds after it), and the
// view after it. The session's clock follows the real one from the start.
class ChildSession {
  public:
    ChildSession(Session& session, const ViewTitle& title, ChildReporter& parent,
                 PageRecord& record, ProgressWatchdog& watchdog)
        : session_(session),
          title_(title),
          parent_(parent),
          record_(record),
          watchdog_(watchdog),
          clock_(session.host().state()) {}

    template <class Call>
    void step(const Location& where, const std::string& what, Call call) {
        parent_.beginStep(where, what);
        const ProgressWatchdog::Armed armed(watchdog_, ProgressWatchdog::Counting::panelCalls);
        call();
        record_.tell(parent_);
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
        record_.close(parent_);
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
    PageRecord& record_;
    ProgressWatchdog& watchdog_;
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
    // The panel that makes no progress for the time allowed ends the child,
    // which tells the parent; and a beat once a second, from before the
    // facility is read, that the parent hears whatever the host's own work
    // takes.
    const int seconds = options.timeoutSeconds;
    ProgressWatchdog watchdog(
        seconds,
        [&parent, seconds] {
            parent.hung(seconds);
            std::_Exit(kExitHung);
        },
        [&parent] { parent.progress(0); });
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    parent.beginStep(Location{"start-up"}, "load the panel library " + options.library);
    std::unique_ptr<kit::PanelLibrary> library;
    try {
        // Its constructors are the panel's code.
        const ProgressWatchdog::Armed armed(watchdog, ProgressWatchdog::Counting::everything);
        library =
            std::make_unique<kit::PanelLibrary>(options.library, kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        // A file that is no panel library was refused on the command line; this
        // one is, and cannot be loaded: it fails, as in run and validate.
        std::fprintf(stderr, "panel-host: %s\n", error.what());
        return kExitFailed;
    }
    std::fprintf(stderr, "panel-host: %s: %s\n", options.library.c_str(),
                 kit::describe(library->layout()).c_str());
    Trace trace(stdout, stderr, TraceStyle::full);
    trace.setTap([&parent](TraceKind kind, const std::string& line) {
        if (kind == TraceKind::host) {
            parent.hostEvent(line);
        } else {
            parent.traceLine(kindName(kind), line);
        }
    });
    const ViewTitle title{options.library, options.facilityPath, options.folder};
    PageRecord record(options);
    SessionOptions sessionOptions;
    sessionOptions.log = &record.log();
    sessionOptions.slow = SlowCallRule{options.slowMs, SlowCallVerdict::note};
    Session session(library->factory(), facility, trace, sessionOptions);
    ChildSession child(session, title, parent, record, watchdog);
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
    // Ctrl-C and a closed terminal reach the parent too, which asks this
    // child for the teardown.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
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
