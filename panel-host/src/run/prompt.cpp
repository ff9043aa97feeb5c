#include "run/prompt.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#if defined(VORN_LINE_EDITING)
#include <histedit.h>

#include "run/prompt_history.h"
#include "script/completion.h"
#endif

#include "host/real_clock.h"

namespace vorn::panelhost {

namespace {

const char* const kPromptText = "panel-host> ";

// The prompt's clock: the session's timers catch up with the real clock
// while the prompt waits.
class PromptClock {
  public:
    explicit PromptClock(SessionDriver& driver)
        : driver_(driver), clock_(driver.session().host().state()) {}

    void catchUp() { driver_.catchUp(clock_.simulatedNow(), Location{"prompt"}); }

    // Milliseconds until the next timer tick (at most a minute), or -1 when
    // no timer runs.
    int untilNextTick() const {
        const std::int64_t wait = clock_.untilNextTick();
        return static_cast<int>(wait > 60000 ? 60000 : wait);
    }

  private:
    SessionDriver& driver_;
    RealClock clock_;
};

// The lines typed, and whether one failed.
struct LineTally {
    int number = 0;
    bool failed = false;

    void run(SessionDriver& driver, const std::string& text) {
        if (driver.runLine(text, Location{"prompt", ++number}) == ScriptRunner::Outcome::failed) {
            failed = true;
        }
    }
    ScriptRunner::Outcome outcome() const {
        return failed ? ScriptRunner::Outcome::failed : ScriptRunner::Outcome::done;
    }
};

// Ctrl-C. While the prompt waits for a key it is a key of its own; while the
// panel is busy, a first Ctrl-C is noted and a second ends panel-host with
// SIGINT, which the parent process reports with the line and the event.
volatile std::sig_atomic_t panelBusy = 0;
volatile std::sig_atomic_t busyInterrupts = 0;
volatile std::sig_atomic_t interrupted = 0;
#if !defined(_WIN32)
// Written by the handler, so that the wait for a key wakes.
int interruptPipe[2] = {-1, -1};
#endif

// Says that the panel is busy, from the handler of Ctrl-C.
void sayBusy() {
    static const char kBusy[] = "\n-- the panel is busy; Ctrl-C again ends panel-host here\n";
#if defined(_WIN32)
    // The handler runs on a thread of its own, not inside this one.
    std::fputs(kBusy, stderr);
#else
    const ssize_t written = write(STDERR_FILENO, kBusy, sizeof kBusy - 1);
    (void)written;
#endif
}

extern "C" void onInterrupt(int) {
    const int saved = errno;
    interrupted = 1;
#if !defined(_WIN32)
    if (interruptPipe[1] >= 0) {
        const ssize_t written = write(interruptPipe[1], "i", 1);
        (void)written;
    }
#endif
    if (panelBusy && ++busyInterrupts >= 2) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    } else if (panelBusy) {
        sayBusy();
    }
#if defined(_WIN32)
    // The C runtime sets the default again before it calls the handler.
    std::signal(SIGINT, onInterrupt);
#endif
    errno = saved;
}

// Catches Ctrl-C while the prompt runs, and lets it go after.
class InterruptCatcher {
  public:
    InterruptCatcher() {
#if !defined(_WIN32)
        if (pipe(interruptPipe) == 0) {
            for (const int end : interruptPipe) {
                fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
                fcntl(end, F_SETFD, FD_CLOEXEC);
            }
        }
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &before_);
#else
        std::signal(SIGINT, onInterrupt);
#endif
    }
    ~InterruptCatcher() {
#if !defined(_WIN32)
        sigaction(SIGINT, &before_, nullptr);
        for (int& end : interruptPipe) {
            close(end);
            end = -1;
        }
#else
        std::signal(SIGINT, SIG_DFL);
#endif
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // Whether Ctrl-C came since the last call.
    static bool take() {
#if !defined(_WIN32)
        char drained[64];
        while (read(interruptPipe[0], drained, sizeof drained) > 0) {
        }
#endif
        const bool was = interrupted != 0;
        interrupted = 0;
        return was;
    }

  private:
#if !defined(_WIN32)
    struct sigaction before_ {};
#endif
};

// The panel is busy while one lives: a line runs, or the timers tick.
class BusyPanel {
  public:
    BusyPanel() { panelBusy = 1; }
    ~BusyPanel() {
        panelBusy = 0;
        busyInterrupts = 0;
    }
    BusyPanel(const BusyPanel&) = delete;
    BusyPanel& operator=(const BusyPanel&) = delete;
};

// Runs a typed line; a Ctrl-C while it ran was meant for it, not for the
// next line.
void runTyped(LineTally& tally, SessionDriver& driver, PromptClock& clock,
              const std::string& text) {
    {
        BusyPanel busy;
        clock.catchUp();
        tally.run(driver, text);
    }
    InterruptCatcher::take();
}

void printBanner(bool editing) {
    std::fputs(editing ? "Type help for the commands, Tab to complete. Ctrl-C clears the line, "
                         "and at an empty\nline destroys the panel and leaves (as quit and "
                         "Ctrl-D do).\n"
                       : "Type help for the commands. quit, the end of input or Ctrl-C destroys "
                         "the panel and leaves.\n",
               stdout);
}

#if defined(VORN_LINE_EDITING)

constexpr wchar_t kInterruptKey = 3;  // Ctrl-C

// What the editor's functions share; reached through EL_CLIENTDATA.
struct EditorContext {
    SessionDriver* driver = nullptr;
    PromptClock* clock = nullptr;
    EditLine* editor = nullptr;
    bool ticking = false;  // timers tick while a line is edited: output redraws it
    bool cancelled = false;
    bool injectNewline = false;
    std::vector<std::string> verbs = ScriptRunner::verbNames();
};

EditorContext& contextOf(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return *static_cast<EditorContext*>(data);
}

// One character of the terminal, decoded as the locale says; a byte that
// does not decode stands for itself.
int readCharacter(int fd, wchar_t* key) {
    char bytes[MB_LEN_MAX];
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = read(fd, bytes + have, 1);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        ++have;
        std::mbstate_t state{};
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, bytes, have, &state);
        if (used == static_cast<std::size_t>(-2) && have < sizeof bytes) {
            continue;
        }
        const bool decoded =
            used != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-2);
        *key = decoded ? wide : static_cast<wchar_t>(static_cast<unsigned char>(bytes[0]));
        return 1;
    }
}

// libedit's key reader: waits for a key, and while it waits delivers the
// timer ticks that come due on the real clock.
int waitForKey(EditLine* editor, wchar_t* key) {
    EditorContext& context = contextOf(editor);
    if (context.injectNewline) {
        context.injectNewline = false;
        *key = L'\n';
        return 1;
    }
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptPipe[0], POLLIN, 0}};
        const int ready =
            poll(waits, interruptPipe[0] >= 0 ? 2 : 1, context.clock->untilNextTick());
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
        if (InterruptCatcher::take()) {
            *key = kInterruptKey;
            return 1;
        }
        if (ready > 0 && waits[0].revents != 0) {
            return readCharacter(STDIN_FILENO, key);
        }
        if (ready == 0) {
            BusyPanel busy;
            context.ticking = true;
            context.clock->catchUp();
            context.ticking = false;
        }
        if (!context.driver->session().alive()) {
            return 0;  // the panel closed itself
        }
    }
}

// Ctrl-C: an empty line leaves; any other is shown cut off and not run.
unsigned char onInterruptKey(EditLine* editor, int) {
    EditorContext& context = contextOf(editor);
    const LineInfo* line = el_line(editor);
    if (line->buffer == line->lastchar) {
        return CC_EOF;
    }
    el_cursor(editor, static_cast<int>(line->lastchar - line->cursor));
    el_insertstr(editor, "^C");
    context.cancelled = true;
    context.injectNewline = true;
    return CC_REFRESH;
}

// Tab: completes the word before the cursor, or lists what may complete it.
unsigned char onCompleteKey(EditLine* editor, int) {
    EditorContext& context = contextOf(editor);
    const LineInfo* line = el_line(editor);
    const std::string before(line->buffer, line->cursor);
    const Session& session = context.driver->session();
    const Completion completion = completeLine(
        before, context.verbs, session.host().state().controls(), session.shownPanel());
    if (completion.candidates.empty()) {
        return CC_REFRESH_BEEP;
    }
    const std::string common = commonStart(completion.candidates);
    std::string insert = common.substr(before.size() - completion.wordStart);
    if (completion.candidates.size() == 1 && common.back() != '=') {
        insert += ' ';
    }
    if (!insert.empty()) {
        el_insertstr(editor, insert.c_str());
        return CC_REFRESH;
    }
    std::fputs("\n", stdout);
    for (const std::string& candidate : completion.candidates) {
        std::fputs((candidate + "  ").c_str(), stdout);
    }
    std::fputs("\n", stdout);
    return CC_REDISPLAY;
}

char* promptText(EditLine*) {
    return const_cast<char*>(kPromptText);
}

// The editor, with its history loaded from the user's state folder.
class Editor {
  public:
    explicit Editor(EditorContext& context) : historyFile_(historyFileMade()) {
        editor_ = el_init("panel-host", stdin, stdout, stderr);
        context.editor = editor_;
        history_ = history_init();
        HistEvent event;
        history(history_, &event, H_SETSIZE, 1000);
        history(history_, &event, H_SETUNIQUE, 1);
        if (historyFile_) {
            history(history_, &event, H_LOAD, historyFile_->c_str());
        }
        el_set(editor_, EL_EDITOR, "emacs");
        el_set(editor_, EL_SIGNAL, 0);
        el_set(editor_, EL_PROMPT, promptText);
        el_set(editor_, EL_HIST, history, history_);
        el_set(editor_, EL_CLIENTDATA, &context);
        el_set(editor_, EL_GETCFN, waitForKey);
        // The wide forms: libedit keeps these names as given, where it would
        // keep, and never free, copies of narrow ones.
        el_wset(editor_, EL_ADDFN, L"panel-host-interrupt", L"Clear the line, or leave",
                onInterruptKey);
        el_wset(editor_, EL_BIND, L"^C", L"panel-host-interrupt",
                static_cast<const wchar_t*>(nullptr));
        el_wset(editor_, EL_ADDFN, L"panel-host-complete", L"Complete the word", onCompleteKey);
        el_wset(editor_, EL_BIND, L"^I", L"panel-host-complete",
                static_cast<const wchar_t*>(nullptr));
    }
    ~Editor() {
        el_end(editor_);
        history_end(history_);
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The next line without its line end; nullopt at the end of input.
    std::optional<std::string> line() {
        int count = 0;
        const char* got = el_gets(editor_, &count);
        if (got == nullptr || count <= 0) {
            return std::nullopt;
        }
        std::string text(got);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

    // Keeps a line in the history, and the history in its file at once, so
    // that a session that ends in a crash keeps it too.
    void remember(const std::string& text) {
        if (text.find_first_not_of(" \t") == std::string::npos) {
            return;
        }
        HistEvent event;
        history(history_, &event, H_ENTER, text.c_str());
        if (historyFile_) {
            history(history_, &event, H_SAVE, historyFile_->c_str());
        }
    }

  private:
    std::optional<std::string> historyFile_;
    EditLine* editor_ = nullptr;
    History* history_ = nullptr;
};

ScriptRunner::Outcome editLines(SessionDriver& driver, PromptClock& clock, Trace& trace) {
    EditorContext context;
    context.driver = &driver;
    context.clock = &clock;
    // Lines written while a line is edited (timer ticks) clear it first and
    // draw it again after.
    trace.setAroundOutput([&context](bool before) {
        if (!context.ticking) {
            return;
        }
        if (before) {
            std::fputs("\r\033[K", stdout);
        } else {
            el_set(context.editor, EL_REFRESH);
        }
    });
    LineTally tally;
    {
        Editor editor(context);
        while (driver.session().alive()) {
            const std::optional<std::string> text = editor.line();
            if (!text) {
                std::fputs("\n", stdout);
                break;
            }
            if (context.cancelled) {
                context.cancelled = false;
                continue;
            }
            editor.remember(*text);
            runTyped(tally, driver, clock, *text);
        }
    }
    trace.setAroundOutput(nullptr);
    return tally.outcome();
}

#else

void showPrompt() {
    std::fputs(kPromptText, stdout);
    std::fflush(stdout);
}

// Waits for a whole line while the timers tick, and shows the prompt again
// after what their ticks printed; false at Ctrl-C.
bool waitForLine(PromptClock& clock, SessionDriver& driver, const Trace& trace) {
#if !defined(_WIN32)
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptPipe[0], POLLIN, 0}};
        const int ready = poll(waits, interruptPipe[0] >= 0 ? 2 : 1, clock.untilNextTick());
        if (InterruptCatcher::take()) {
            return false;
        }
        if (ready != 0 || !driver.session().alive()) {
            return driver.session().alive();
        }
        const std::uint64_t printed = trace.printedLines();
        {
            BusyPanel busy;
            clock.catchUp();
        }
        if (trace.printedLines() != printed) {
            showPrompt();
        }
    }
#else
    // Timers catch up on the real clock when a line is entered.
    (void)clock;
    (void)trace;
    return driver.session().alive();
#endif
}

ScriptRunner::Outcome plainLines(SessionDriver& driver, PromptClock& clock, const Trace& trace) {
    LineTally tally;
    std::string text;
    while (driver.session().alive()) {
        showPrompt();
        if (!waitForLine(clock, driver, trace) || !std::getline(std::cin, text) ||
            InterruptCatcher::take()) {
            std::fputs("\n", stdout);
            break;
        }
        runTyped(tally, driver, clock, text);
    }
    return tally.outcome();
}

#endif

}  // namespace

bool inputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

ScriptRunner::Outcome runPrompt(SessionDriver& driver, Trace& trace) {
    PromptClock clock(driver);
    InterruptCatcher interrupts;
#if defined(VORN_LINE_EDITING)
    printBanner(true);
    // Keys are read as characters of the terminal's own encoding.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    const ScriptRunner::Outcome outcome = editLines(driver, clock, trace);
    std::setlocale(LC_CTYPE, locale.c_str());
    return outcome;
#else
    printBanner(false);
    return plainLines(driver, clock, trace);
#endif
}

}  // namespace vorn::panelhost
