/*
 * Runs the panel's process over two pipes and a report file. Events and the stop go down toChild_,
 * the child's standard input, and what it tells comes back through fromChild_. start() comes
 * first; send() and stop() belong before wait(), which closes the way in.
 */
#include "serve/panel_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vorn::panelhost {

namespace {

// The descriptors of a pipe, above those the child is handed them under,
// and closed in any other program started.
bool pipeAbove(int least, int ends[2]) {
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0) {
        return false;
    }
    // F_DUPFD_CLOEXEC takes the lowest free number from `least` up: with 4, ends made as 3 and 5
    // become 4 and 6 if 6 is free. Lower ends could be overwritten as the child's descriptors are
    // put in place.
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, least);
        ::close(made[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

void closeOnce(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

std::vector<std::string> childArguments(const ServeOptions& options, const std::string& report) {
    std::vector<std::string> arguments = {"serve", options.library, "--child=" + report,
                                          "--folder=" + options.folder};
    if (!options.facilityPath.empty()) {
        arguments.push_back("--facility=" + options.facilityPath);
    }
    if (!options.layout.empty()) {
        arguments.push_back("--layout=" + options.layout);
    }
    return arguments;
}

}  // namespace

PanelProcess::PanelProcess() = default;

PanelProcess::~PanelProcess() {
    closeOnce(toChild_);
    closeOnce(fromChild_);
}

bool PanelProcess::start(const ServeOptions& options, std::string& error) {
    if (reportFile_.path().empty()) {
        error = "cannot make a file in the temporary folder for the panel's process";
        return false;
    }
    int events[2];
    int feed[2];
    const int least = kLiveFeedDescriptor + 1;
    if (!pipeAbove(least, events) || !pipeAbove(least, feed)) {
        error =
            std::string("cannot make the pipes to the panel's process: ") + std::strerror(errno);
        return false;
    }
    // The child's ends are closed after this, started or not: while the parent held feed[1],
    // fromChild_ would not reach its end when the child exits.
    const bool started =
        child_.start(childArguments(options, reportFile_.path()),
                     {{events[0], STDIN_FILENO}, {feed[1], kLiveFeedDescriptor}}, error);
    ::close(events[0]);
    ::close(feed[1]);
    toChild_ = events[1];
    fromChild_ = feed[0];
    return started;
}

bool PanelProcess::send(const PageForm& event) {
    return LiveWriter(toChild_).event(event.kind, event.fields);
}

bool PanelProcess::stop() {
    return LiveWriter(toChild_).stop();
}

void PanelProcess::kill() {
    child_.signal(SIGKILL);
}

ChildResult PanelProcess::wait() {
    // Closed before the wait, so that a child reading its input meets the end of it rather than
    // waiting for more.
    closeOnce(toChild_);
    return child_.wait();
}

ChildReport PanelProcess::report() const {
    return readChildReport(reportFile_.path());
}

}  // namespace vorn::panelhost
