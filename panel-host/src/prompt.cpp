#include "prompt.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#if defined(VORN_LINE_EDITING)
#include <editline/readline.h>
#endif

namespace vorn::panelhost {

namespace {

const char* const kPromptText = "panel-host> ";

std::int64_t realMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The simulated clock follows the real one while the prompt waits; a tick
// command moves it further ahead, and the real clock carries on from there.
class PromptClock {
  public:
    explicit PromptClock(Session& session)
        : session_(session), offset_(session.host().state().now() - realMilliseconds()) {}

    void catchUp() {
        const std::int64_t now = realMilliseconds();
        if (session_.host().state().now() > now + offset_) {
            offset_ = session_.host().state().now() - now;
        }
        session_.advanceTo(now + offset_);
    }

    // Milliseconds until the next timer tick, or -1 when no timer runs.
    int untilNextTick() const {
        const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
        if (!next) {
            return -1;
        }
        const std::int64_t wait = *next - (realMilliseconds() + offset_);
        return wait <= 0 ? 0 : static_cast<int>(wait > 60000 ? 60000 : wait);
    }

  private:
    Session& session_;
    std::int64_t offset_;
};

void runLine(ScriptRunner& runner, const std::string& line, int number) {
    runner.runLine(line, "prompt:" + std::to_string(number));
}

#if defined(VORN_LINE_EDITING)

// What the key reader needs while libedit waits for the next key.
struct EditingState {
    PromptClock* clock = nullptr;
    Session* session = nullptr;
    bool waiting = false;  // inside the key reader: output must redraw the line
};
EditingState editing;

// libedit's key reader: waits for a key, and while it waits delivers the
// timer ticks that come due on the real clock.
int waitForKey(FILE* in) {
    const int fd = fileno(in);
    for (;;) {
        pollfd input{fd, POLLIN, 0};
        const int ready = poll(&input, 1, editing.clock->untilNextTick());
        if (ready > 0) {
            unsigned char key = 0;
            const ssize_t got = read(fd, &key, 1);
            if (got == 1) {
                return key;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return EOF;
        }
        if (ready < 0 && errno != EINTR) {
            return EOF;
        }
        editing.waiting = true;
        editing.clock->catchUp();
        editing.waiting = false;
        if (!editing.session->alive()) {
            return EOF;  // the panel closed itself
        }
    }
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

void runPrompt(Session& session, ScriptRunner& runner, Trace& trace) {
    PromptClock clock(session);
    std::fputs("Type help for the commands, quit to destroy the panel and leave.\n", stdout);
#if defined(VORN_LINE_EDITING)
    editing.clock = &clock;
    editing.session = &session;
    // Lines written while a line is being edited (timer ticks) clear it
    // first and draw it again after.
    trace.setAroundOutput([](bool before) {
        if (!editing.waiting) {
            return;
        }
        if (before) {
            std::fputs("\r\033[K", stdout);
        } else {
            rl_forced_update_display();
        }
    });
    rl_getc_function = waitForKey;
    using_history();
    int number = 0;
    while (session.alive()) {
        char* line = readline(kPromptText);
        if (line == nullptr) {
            std::fputs("\n", stdout);
            break;
        }
        const std::string text(line);
        std::free(line);
        if (text.find_first_not_of(" \t") != std::string::npos) {
            add_history(text.c_str());
        }
        clock.catchUp();
        runLine(runner, text, ++number);
    }
    trace.setAroundOutput(nullptr);
#else
    (void)trace;
    std::string line;
    int number = 0;
    while (session.alive()) {
        std::fputs(kPromptText, stdout);
        std::fflush(stdout);
#if !defined(_WIN32)
        // Timers tick while the prompt waits for a whole line.
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&input, 1, clock.untilNextTick());
            if (ready != 0) {
                break;
            }
            clock.catchUp();
            if (!session.alive()) {
                return;
            }
        }
#endif
        if (!std::getline(std::cin, line)) {
            std::fputs("\n", stdout);
            break;
        }
        clock.catchUp();
        runLine(runner, line, ++number);
    }
#endif
}

}  // namespace vorn::panelhost
