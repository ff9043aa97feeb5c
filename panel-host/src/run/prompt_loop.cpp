#include "run/prompt_loop.h"

#include <cerrno>
#include <cstdio>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

// What the handler of Ctrl-C reads and writes.
volatile std::sig_atomic_t panelBusy = 0;
volatile std::sig_atomic_t busyInterrupts = 0;
volatile std::sig_atomic_t interrupted = 0;
// A typed line runs: Ctrl-C stops it at its next event.
volatile std::sig_atomic_t lineRunning = 0;
volatile std::sig_atomic_t stopOfLineAsked = 0;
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
        stopOfLineAsked = lineRunning;
        sayBusy();
    }
#if defined(_WIN32)
    // The C runtime sets the default again before it calls the handler.
    std::signal(SIGINT, onInterrupt);
#endif
    errno = saved;
}

}  // namespace

void LineTally::run(SessionDriver& driver, const std::string& text) {
    if (driver.runLine(text, Location{"prompt", ++number}) == ScriptRunner::Outcome::failed) {
        failed = true;
    }
}

InterruptCatcher::InterruptCatcher() {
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

InterruptCatcher::~InterruptCatcher() {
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

bool InterruptCatcher::take() {
#if !defined(_WIN32)
    char drained[64];
    while (read(interruptPipe[0], drained, sizeof drained) > 0) {
    }
#endif
    const bool was = interrupted != 0;
    interrupted = 0;
    return was;
}

int InterruptCatcher::wakeDescriptor() {
#if !defined(_WIN32)
    return interruptPipe[0];
#else
    return -1;
#endif
}

bool InterruptCatcher::lineStopAsked() {
    return stopOfLineAsked != 0;
}

BusyPanel::BusyPanel(OnInterrupt onInterrupt) {
    stopOfLineAsked = 0;
    lineRunning = onInterrupt == OnInterrupt::stopAtNextEvent ? 1 : 0;
    panelBusy = 1;
}

BusyPanel::~BusyPanel() {
    panelBusy = 0;
    lineRunning = 0;
    stopOfLineAsked = 0;
    busyInterrupts = 0;
}

void runTyped(LineTally& tally, SessionDriver& driver, PromptClock& clock,
              const std::string& text) {
    {
        BusyPanel catchingUp;
        clock.catchUp();
    }
    {
        BusyPanel busy(BusyPanel::OnInterrupt::stopAtNextEvent);
        tally.run(driver, text);
    }
    InterruptCatcher::take();
}

}  // namespace vorn::panelhost
