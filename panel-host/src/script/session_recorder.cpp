#include "script/session_recorder.h"

#include <algorithm>

#include "kit/shown_text.h"
#include "text/line_words.h"

namespace vorn::panelhost {

void SessionRecorder::comment(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out_ << "# " << kit::shown(text.substr(start, end - start)) << "\n";
        start = end + 1;
    }
    out_.flush();
}

void SessionRecorder::write(const RecordedEvent& event) {
    if (!event.line.empty()) {
        out_ << event.line << "\n";
    }
    for (const std::string& command : event.commands) {
        out_ << "expect " << writtenText(command) << "\n";
    }
    for (const std::string& violation : event.violations) {
        out_ << "expect-violation " << writtenText(violation) << "\n";
    }
    if (event.queried) {
        out_ << "expect-answer" << (event.answer ? " " + writtenText(*event.answer) : "") << "\n";
    }
    out_ << "expect-end\n";
    // Each event is in the file once it is over, so that a session that
    // ends in a crash keeps what came before it.
    out_.flush();
}

}  // namespace vorn::panelhost
