#include "process/run_progress.h"

#include <fstream>

#include "kit/numbers.h"
#include "kit/shown_text.h"

namespace vorn::panelhost {

namespace {

// Each line of the file is a tag, a tab and its text; a step's text is its
// file, line number and what it does, each after a tab. Texts are shown with
// their control bytes escaped, so that none holds a tab or a line end.
constexpr char kStep[] = "step";
constexpr char kBefore[] = "before";  // a trace line from before the step
constexpr char kTrace[] = "trace";
constexpr char kHung[] = "hung";
constexpr char kEnd[] = "end";

// The marker of a call of the host into the panel in a trace line.
constexpr std::string_view kHostMarker = "[host]";

}  // namespace

ProgressWriter::ProgressWriter(std::string path) : path_(std::move(path)) {}

ProgressWriter::~ProgressWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void ProgressWriter::write(const char* tag, const std::string& text) {
    if (file_ == nullptr && !path_.empty()) {
        file_ = std::fopen(path_.c_str(), "ab");
    }
    if (file_ == nullptr) {
        return;
    }
    std::fputs(tag, file_);
    std::fputc('\t', file_);
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    // Out before the panel runs on: a crash loses nothing written here.
    std::fflush(file_);
}

void ProgressWriter::beginStep(const Location& where, std::string_view what) {
    if (path_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    file_ = std::fopen(path_.c_str(), "wb");
    write(kStep,
          kit::shown(where.file) + "\t" + std::to_string(where.line) + "\t" + kit::shown(what));
    for (const std::string& line : recent_) {
        write(kBefore, line);
    }
}

void ProgressWriter::traceLine(const std::string& line) {
    if (path_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    recent_.push_back(kit::shown(line));
    if (recent_.size() > kTraceLinesReported) {
        recent_.pop_front();
    }
    write(kTrace, recent_.back());
}

void ProgressWriter::hung(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    write(kHung, std::to_string(seconds));
}

void ProgressWriter::finish(int exitCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    write(kEnd, std::to_string(exitCode));
}

namespace {

// The fields of a step's text: file, line, what.
void readStep(const std::string& text, Progress& progress) {
    const std::size_t first = text.find('\t');
    const std::size_t second = first == std::string::npos ? first : text.find('\t', first + 1);
    if (second == std::string::npos) {
        return;
    }
    Location where;
    where.file = text.substr(0, first);
    where.line = kit::wholeNumber<int>(text.substr(first + 1, second - first - 1)).value_or(0);
    progress.where = where;
    progress.what = text.substr(second + 1);
    progress.trace.clear();
}

}  // namespace

Progress readProgress(const std::string& path) {
    Progress progress;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const std::string tag = line.substr(0, tab);
        const std::string text = line.substr(tab + 1);
        if (tag == kStep) {
            readStep(text, progress);
        } else if (tag == kBefore || tag == kTrace) {
            progress.trace.push_back(text);
            if (tag == kTrace && text.compare(0, kHostMarker.size(), kHostMarker) == 0) {
                progress.event = text;
            }
        } else if (tag == kHung) {
            progress.hungAfter = kit::wholeNumber<int>(text);
        } else if (tag == kEnd) {
            progress.exitCode = kit::wholeNumber<int>(text);
        }
    }
    if (progress.trace.size() > kTraceLinesReported) {
        progress.trace.erase(
            progress.trace.begin(),
            progress.trace.end() - static_cast<std::ptrdiff_t>(kTraceLinesReported));
    }
    return progress;
}

}  // namespace vorn::panelhost
