/*
 * Runs one child process at a time and writes tagged records to it, each flushed at once. start
 * must succeed before send or stop, since both use the writer without a check, and wait takes the
 * writer away again.
 */
#include "serve/panel_process.h"

#include <signal.h>

namespace vorn::panelhost {

bool PanelProcess::start(const ServeOptions& options, std::string& error) {
    // The old writer goes before the child whose descriptor it was given is replaced.
    toChild_.reset();
    child_ = std::make_unique<RunningChild>();
    if (!child_->start(ChildCommand{"serve", childArguments(serveOptionTable(), options), {}},
                       error)) {
        return false;
    }
    toChild_.emplace(RecordChannel{child_->toChild(), -1}, RecordWriter::Flushing::eachRecord);
    return true;
}

bool PanelProcess::send(const HostEvent& event) {
    return toChild_->write(RecordTag::pageEvent, {eventRecordOf(event)});
}

bool PanelProcess::stop() {
    return toChild_->write(RecordTag::stop, {});
}

void PanelProcess::kill() {
    child_->signal(SIGKILL);
}

std::optional<std::chrono::steady_clock::duration> PanelProcess::stoppedFor() {
    return child_->stoppedFor();
}

ChildResult PanelProcess::wait() {
    toChild_.reset();
    return child_->wait();
}

}  // namespace vorn::panelhost
