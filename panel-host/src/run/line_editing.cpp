// The prompt with line editing (libedit): a line edited in place, Tab to
// complete, the arrow keys to recall earlier lines of this and earlier
// sessions, and the timers ticking while a line is edited.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include "kit/shown_text.h"
#include "run/prompt_history.h"
#include "run/prompt_loop.h"
#include "script/completion.h"

namespace vorn::panelhost {

namespace {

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
        const int wake = InterruptCatcher::wakeDescriptor();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = poll(waits, wake >= 0 ? 2 : 1, context.clock->untilNextTick());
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

// Lists what may complete the word, a line each where one has a blank or
// a description, else on one line.
void listCandidates(const Completion& completion) {
    bool lineEach = !completion.descriptions.empty();
    for (const std::string& candidate : completion.candidates) {
        lineEach = lineEach || candidate.find(' ') != std::string::npos;
    }
    std::fputs("\n", stdout);
    for (const std::string& candidate : completion.candidates) {
        if (!lineEach) {
            std::fputs((candidate + "  ").c_str(), stdout);
            continue;
        }
        const auto description = completion.descriptions.find(candidate);
        std::string shown = "  " + candidate;
        if (description != completion.descriptions.end()) {
            shown += "  " + kit::shown(description->second);
        }
        std::fputs((shown + "\n").c_str(), stdout);
    }
    if (!lineEach) {
        std::fputs("\n", stdout);
    }
}

// Tab: completes the word before the cursor, or lists what may complete it.
unsigned char onCompleteKey(EditLine* editor, int) {
    EditorContext& context = contextOf(editor);
    const LineInfo* line = el_line(editor);
    const std::string before(line->buffer, line->cursor);
    const Session& session = context.driver->session();
    const Completion completion =
        completeLine(before, context.verbs, session.host().state().controls(), session.shownPanel(),
                     facilityWordsOf(session.host().state().facility(), session.shownList()),
                     context.driver->runner().unexpectedCommands());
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
    listCandidates(completion);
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

}  // namespace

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

}  // namespace vorn::panelhost
