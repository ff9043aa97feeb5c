/*
 * Carries reports from a child process to its parent in two ways: through a file read after the
 * child has ended, and through descriptors read while it runs. ChildReporter and LiveWriter both
 * build their lines with recordOf, and both readers take them apart with fieldsOf, so a change to
 * the escaping must be made on both sides. Starting a step empties the report file, so
 * ChildReporter keeps recent trace lines and the expectations in memory and writes them again. On
 * the live side, LiveReader gathers bytes in readSome and next cuts whole records out of them, so
 * a caller drains next before it reads more.
 */
#include "process/child_report.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kit/numbers.h"
#include "kit/shown_text.h"

namespace vorn::panelhost {

namespace {

// The records' tags.
constexpr char kStep[] = "step";
// Kept apart from "trace" so that a call of the host from an earlier step is shown as context but
// is not taken for the current step's last call.
constexpr char kBefore[] = "before";
constexpr char kTrace[] = "trace";
constexpr char kHung[] = "hung";
constexpr char kExpectations[] = "expectations";
constexpr char kCheck[] = "check";
constexpr char kDetail[] = "detail";
constexpr char kEvent[] = "event";
constexpr char kReplayThrough[] = "replay-through";
constexpr char kReplay[] = "replay";
constexpr char kReplayLine[] = "replay-line";
constexpr char kNoReplay[] = "no-replay";
constexpr char kProgress[] = "progress";
constexpr char kEnd[] = "end";

// The marker of a call of the host into the panel in a trace line.
constexpr std::string_view kHostMarker = "[host]";

// After this a raw tab or newline in a record can only be a separator. The backslash must be
// escaped too: otherwise a text holding a backslash and a "t" would be read back as a tab.
void appendEscaped(std::string& record, std::string_view field) {
    for (const char c : field) {
        switch (c) {
            case '\\':
                record += "\\\\";
                break;
            case '\t':
                record += "\\t";
                break;
            case '\n':
                record += "\\n";
                break;
            case '\r':
                record += "\\r";
                break;
            default:
                record += c;
        }
    }
}

// One record: its fields escaped, a tab between each two, a newline at its end.
template <typename Fields>
std::string recordOf(const Fields& fields) {
    std::string record;
    // A flag rather than a test for an empty record: with an empty first field the record is still
    // empty at the second, and its tab would be lost.
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) {
            record += '\t';
        }
        first = false;
        appendEscaped(record, field);
    }
    record += '\n';
    return record;
}

// The text of a field, its escapes read; a backslash before anything else
// stands for itself.
std::string unescaped(std::string_view field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // At the last character there is no next one; the zero matches no escape, so a backslash
        // at the end of a field is kept as it is.
        const char next = at + 1 < field.size() ? field[at + 1] : '\0';
        const char escaped = next == 't'    ? '\t'
                             : next == 'n'  ? '\n'
                             : next == 'r'  ? '\r'
                             : next == '\\' ? '\\'
                                            : '\0';
        if (field[at] == '\\' && escaped != '\0') {
            text += escaped;
            // Skips the second character of the pair, so that an escaped backslash followed by "t"
            // gives a backslash and a "t", not a tab.
            ++at;
        } else {
            text += field[at];
        }
    }
    return text;
}

// The fields of one record, its tag first.
std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Splitting comes before unescaping, since an unescaped tab would look like a separator.
        // For the last field tab is npos, and substr cuts the huge count down to what is left. An
        // empty line gives one empty field, so the result has at least one element and callers may
        // read fields[0].
        fields.push_back(unescaped(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Gives the number beneath a stdio file, so that eventAsItDies can write without going through the
// stream's buffer and lock.
int writeDescriptor(std::FILE* file) {
#if defined(_WIN32)
    return _fileno(file);
#else
    return fileno(file);
#endif
}

// Used while the process dies, so it neither allocates nor throws. Where write may take only part
// of the bytes, the loop sends the rest; an error ends it silently, as nobody is left to tell.
void writeAll(int descriptor, const char* bytes, std::size_t size) noexcept {
#if defined(_WIN32)
    _write(descriptor, bytes, static_cast<unsigned>(size));
#else
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
#endif
}

}  // namespace

ChildReporter::ChildReporter(std::string path) : path_(std::move(path)) {}

ChildReporter::~ChildReporter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// Opens the file at the first record when no step has opened it, appending to what is there. If
// the file cannot be opened the record is dropped, and the next call tries again. It does not take
// mutex_ itself: callers such as beginStep already hold it, and locking a std::mutex twice in one
// thread is not allowed.
void ChildReporter::write(std::initializer_list<std::string_view> fields) {
    if (file_ == nullptr && !path_.empty()) {
        file_ = std::fopen(path_.c_str(), "ab");
    }
    if (file_ == nullptr) {
        return;
    }
    const std::string record = recordOf(fields);
    std::fwrite(record.data(), 1, record.size(), file_);
    // Out before the panel runs on: a crash loses nothing written here.
    std::fflush(file_);
}

void ChildReporter::beginStep(const Location& where, std::string_view what) {
    if (path_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    // Mode "wb" empties the file, so the report holds the current step alone and does not grow
    // with the length of the session.
    file_ = std::fopen(path_.c_str(), "wb");
    write({kStep, where.file, std::to_string(where.line), kit::shown(what)});
    // These went out as "trace" records of earlier steps and were lost with the old contents. They
    // are already in their shown form, so they are not passed through kit::shown again.
    for (const std::string& line : recent_) {
        write({kBefore, line});
    }
    // The counts cover the session, not the step, so they must be put back after the file was
    // emptied. When not empty, the vector holds exactly the three fields that expectations()
    // stores.
    if (!expectations_.empty()) {
        write({kExpectations, expectations_[0], expectations_[1], expectations_[2]});
    }
}

void ChildReporter::expectations(std::uint64_t checked, const std::string& summary,
                                 const std::vector<std::string>& failedAt) {
    if (path_.empty()) {
        return;
    }
    // The places travel as one field with a newline between each two; recordOf escapes the
    // newlines, and readExpectations splits the field again.
    std::string joined;
    for (const std::string& where : failedAt) {
        joined += (joined.empty() ? "" : "\n") + where;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    expectations_ = {std::to_string(checked), summary, joined};
    write({kExpectations, expectations_[0], expectations_[1], expectations_[2]});
}

void ChildReporter::traceLine(const std::string& line) {
    if (path_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Added before the oldest is dropped, so the deque holds at most kTraceLinesReported lines
    // between calls and back() is the line just given.
    recent_.push_back(kit::shown(line));
    if (recent_.size() > kTraceLinesReported) {
        recent_.pop_front();
    }
    write({kTrace, recent_.back()});
}

// Takes the lock because it may come from another thread while the panel's thread is in beginStep,
// which closes and replaces file_.
void ChildReporter::hung(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    write({kHung, std::to_string(seconds)});
}

// Must come before the detail lines of the check, since the reader drops a detail that has no
// check to belong to.
void ChildReporter::check(const std::string& name, const char* result, const std::string& reason) {
    write({kCheck, name, result, reason});
}

void ChildReporter::detail(const std::string& line) {
    write({kDetail, line});
}

void ChildReporter::event(std::uint64_t number) {
    write({kEvent, std::to_string(number)});
}

void ChildReporter::replayThrough(const std::string& through) {
    write({kReplayThrough, through});
}

void ChildReporter::replay(const std::string& path, const std::string& command,
                           const std::vector<std::string>& lastLines) {
    // The replay record goes first: the reader adds each replay-line to the replay it has already
    // seen.
    write({kReplay, path, command});
    for (const std::string& line : lastLines) {
        write({kReplayLine, line});
    }
}

void ChildReporter::noReplay(const std::string& why) {
    write({kNoReplay, why});
}

void ChildReporter::progress(std::uint64_t event) {
    std::lock_guard<std::mutex> lock(mutex_);
    write({kProgress, std::to_string(event)});
}

// Its absence tells the parent something too: exitCode in the report stays unset when the child
// died before it got here.
void ChildReporter::end(int exitCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    write({kEnd, std::to_string(exitCode)});
}

// Takes no lock and allocates nothing, because the dying thread may have been stopped while
// holding mutex_ or the heap's lock, and waiting for either would hang it.
void ChildReporter::eventAsItDies(std::uint64_t number) const noexcept {
    if (path_.empty()) {
        return;
    }
    // Large enough for any number: 6 characters of tag and tab, at most 20 digits for 64 bits, and
    // the newline make 27.
    char record[40] = "event\t";
    std::size_t at = sizeof "event\t" - 1;
    char digits[24];
    std::size_t count = 0;
    // Digits come out lowest first and are copied back in reverse: 407 is stored as 7, 0, 4 and
    // written as 407. The test at the end of the loop makes 0 give one digit instead of none.
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) {
        record[at++] = digits[--count];
    }
    record[at++] = '\n';
    // Each earlier record was flushed as it was written, so going beneath the stream here keeps
    // the order of the records.
    if (file_ != nullptr) {
        writeAll(writeDescriptor(file_), record, at);
        return;
    }
#if defined(_WIN32)
    const int descriptor = _open(path_.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
#else
    // Without O_CREAT, so a file that does not exist is not made; appending leaves the records
    // already in it untouched.
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_APPEND);
#endif
    if (descriptor >= 0) {
        writeAll(descriptor, record, at);
    }
}

namespace {

// The fields of a step: file, line, what.
void readStep(const std::vector<std::string>& fields, ChildReport& report) {
    if (fields.size() != 4) {
        return;
    }
    // A line number that cannot be read becomes 0, and the rest of the step is still kept.
    report.where = Location{fields[1], kit::wholeNumber<int>(fields[2]).value_or(0)};
    report.what = fields[3];
    // Lets the last step win if the text holds several. The expectations are left alone, as they
    // count the whole session.
    report.trace.clear();
    report.event.reset();
}

ChildReport::Expectations readExpectations(const std::vector<std::string>& fields) {
    ChildReport::Expectations expectations;
    expectations.checked = kit::wholeNumber<std::uint64_t>(fields[1]).value_or(0);
    expectations.summary = fields[2];
    // For "a:1", a newline and "b:2" (7 characters), the first pass takes 0 to 3 and goes on at 4;
    // the second finds no newline, takes 4 to 7 and goes on at 8, which ends the loop. An empty
    // field gives no places.
    for (std::size_t at = 0; at < fields[3].size();) {
        const std::size_t end = std::min(fields[3].find('\n', at), fields[3].size());
        expectations.failedAt.push_back(fields[3].substr(at, end - at));
        at = end + 1;
    }
    return expectations;
}

void readTraceLine(const std::vector<std::string>& fields, ChildReport& report) {
    report.trace.push_back(fields[1]);
    // Each such line replaces the one before, so the event left at the end is the last call of the
    // host in the step.
    if (fields[0] == kTrace && fields[1].compare(0, kHostMarker.size(), kHostMarker) == 0) {
        report.event = fields[1];
    }
}

// What a validate child said of its check and its replay.
void readCheckRecord(const std::vector<std::string>& fields, ChildReport& report) {
    const std::string& tag = fields[0];
    // The first check is kept and a later one passed over, so details already gathered are not
    // thrown away.
    if (tag == kCheck && fields.size() == 4 && !report.check) {
        report.check = ChildReport::Check{fields[1], fields[2], fields[3], {}};
    } else if (tag == kDetail && report.check) {
        report.check->details.push_back(fields[1]);
    } else if (tag == kEvent) {
        // The last record of this tag counts, so one written by eventAsItDies replaces an earlier
        // number.
        report.eventNumber = kit::wholeNumber<std::uint64_t>(fields[1]);
    } else if (tag == kReplayThrough) {
        report.replayThrough = fields[1];
    } else if (tag == kReplay && fields.size() == 3) {
        report.replay = ChildReport::Replay{fields[1], fields[2], {}, {}};
    } else if (tag == kReplayLine && report.replay) {
        report.replay->lastLines.push_back(fields[1]);
    } else if (tag == kNoReplay) {
        // Only the error is filled in; a reader tells a missing replay from a written one by that
        // text.
        report.replay = ChildReport::Replay{{}, {}, {}, fields[1]};
    } else if (tag == kProgress) {
        report.progress = kit::wholeNumber<std::uint64_t>(fields[1]);
    }
}

}  // namespace

ChildReport readChildReportText(std::string_view text) {
    ChildReport report;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A record without its line end was cut short as the child died.
        if (end == std::string_view::npos) {
            break;
        }
        const std::vector<std::string> fields = fieldsOf(text.substr(at, end - at));
        at = end + 1;
        // The records of this file have at least one field after the tag. Skipping shorter ones
        // here is what lets the branches below read fields[1] without a check of their own.
        if (fields.size() < 2) {
            continue;
        }
        const std::string& tag = fields[0];
        if (tag == kStep) {
            readStep(fields, report);
        } else if (tag == kBefore || tag == kTrace) {
            readTraceLine(fields, report);
        } else if (tag == kHung) {
            report.hungAfter = kit::wholeNumber<int>(fields[1]);
        } else if (tag == kExpectations && fields.size() == 4) {
            report.expectations = readExpectations(fields);
        } else if (tag == kEnd) {
            report.exitCode = kit::wholeNumber<int>(fields[1]);
        } else {
            readCheckRecord(fields, report);
        }
    }
    // The "before" lines and the step's own share one list, and the newest are kept: 10 from
    // before and 3 from the step make 13, so the first 3 go. The event is held separately and
    // survives even if its line is cut.
    if (report.trace.size() > kTraceLinesReported) {
        report.trace.erase(report.trace.begin(),
                           report.trace.end() - static_cast<std::ptrdiff_t>(kTraceLinesReported));
    }
    return report;
}

// A file that cannot be opened reads as empty text, which gives a report with nothing set. Binary
// mode keeps the bytes as the child wrote them.
ChildReport readChildReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readChildReportText(text);
}

}  // namespace vorn::panelhost

namespace vorn::panelhost {

namespace {

// The tags of the live records, by their kinds.
struct LiveTag {
    LiveRecord::Kind kind;
    const char* tag;
};
// Used for both writing and reading, so the two sides agree on the tags. A new kind needs a row
// here and a case in readLiveFields, or its records are not recognised.
constexpr LiveTag kLiveTags[] = {
    {LiveRecord::Kind::event, "event"},     {LiveRecord::Kind::stop, "stop"},
    {LiveRecord::Kind::ready, "ready"},     {LiveRecord::Kind::busy, "busy"},
    {LiveRecord::Kind::line, "line"},       {LiveRecord::Kind::view, "view"},
    {LiveRecord::Kind::outline, "outline"}, {LiveRecord::Kind::idle, "idle"},
};

const char* tagOf(LiveRecord::Kind kind) {
    for (const LiveTag& known : kLiveTags) {
        if (known.kind == kind) {
            return known.tag;
        }
    }
    return "";
}

// Reads the fields after the tag into `record`; false when they do not fit
// its kind.
bool readLiveFields(const std::vector<std::string>& fields, LiveRecord& record) {
    const std::size_t count = fields.size() - 1;
    switch (record.kind) {
        case LiveRecord::Kind::event:
            // One field for the kind and two for each name and value, so the count is odd: a kind
            // with two pairs makes 5. This also turns away an event without a kind.
            if (count % 2 != 1) {
                return false;
            }
            record.name = fields[1];
            for (std::size_t at = 2; at + 1 < fields.size(); at += 2) {
                // emplace keeps the first value if a name comes twice.
                record.fields.emplace(fields[at], fields[at + 1]);
            }
            return true;
        case LiveRecord::Kind::busy:
            if (count != 3) {
                return false;
            }
            record.where = Location{fields[1], kit::wholeNumber<int>(fields[2]).value_or(0)};
            record.text = fields[3];
            return true;
        case LiveRecord::Kind::line:
        case LiveRecord::Kind::view:
            if (count != 2) {
                return false;
            }
            record.name = fields[1];
            record.text = fields[2];
            return true;
        case LiveRecord::Kind::outline:
            // Each control takes three fields. None at all also passes, which is how an empty
            // outline arrives.
            if (count % 3 != 0) {
                return false;
            }
            record.outline.assign(fields.begin() + 1, fields.end());
            return true;
        case LiveRecord::Kind::stop:
        case LiveRecord::Kind::ready:
        case LiveRecord::Kind::idle:
            return count == 0;
    }
    return false;
}

}  // namespace

// Goes on until the whole record is out, since a pipe may take only part of it; a call interrupted
// by a signal is made again. On POSIX a pipe with no reader raises SIGPIPE, so false is returned
// only where the process ignores or handles that signal. There is no lock here: threads sharing a
// writer must take turns, or their records may mix.
bool LiveWriter::write(const std::vector<std::string_view>& fields) {
    const std::string record = recordOf(fields);
    const char* bytes = record.data();
    std::size_t size = record.size();
    while (size > 0) {
#if defined(_WIN32)
        const int written = _write(descriptor_, bytes, static_cast<unsigned>(size));
#else
        const ssize_t written = ::write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool LiveWriter::event(std::string_view kind, const std::map<std::string, std::string>& fields) {
    // The views point into the caller's map, which must stay unchanged until write has copied them
    // into the record.
    std::vector<std::string_view> record = {tagOf(LiveRecord::Kind::event), kind};
    for (const auto& [name, value] : fields) {
        record.push_back(name);
        record.push_back(value);
    }
    return write(record);
}

bool LiveWriter::stop() {
    return write({tagOf(LiveRecord::Kind::stop)});
}

bool LiveWriter::ready() {
    return write({tagOf(LiveRecord::Kind::ready)});
}

bool LiveWriter::busy(const Location& where, std::string_view what) {
    const std::string line = std::to_string(where.line);
    return write({tagOf(LiveRecord::Kind::busy), where.file, line, what});
}

bool LiveWriter::line(std::string_view kind, std::string_view text) {
    return write({tagOf(LiveRecord::Kind::line), kind, text});
}

bool LiveWriter::view(bool alive, std::string_view json) {
    return write({tagOf(LiveRecord::Kind::view), alive ? "alive" : "gone", json});
}

bool LiveWriter::outline(const std::vector<std::string>& controls) {
    std::vector<std::string_view> record = {tagOf(LiveRecord::Kind::outline)};
    record.insert(record.end(), controls.begin(), controls.end());
    return write(record);
}

bool LiveWriter::idle() {
    return write({tagOf(LiveRecord::Kind::idle)});
}

// Gives nullopt both for an unknown tag and for a known one with the wrong number of fields, so
// the caller passes over either in the same way.
std::optional<LiveRecord> readLiveRecord(std::string_view line) {
    const std::vector<std::string> fields = fieldsOf(line);
    for (const LiveTag& known : kLiveTags) {
        if (fields[0] != known.tag) {
            continue;
        }
        LiveRecord record;
        record.kind = known.kind;
        if (!readLiveFields(fields, record)) {
            return std::nullopt;
        }
        return record;
    }
    return std::nullopt;
}

// Returns after one successful read, however little it brought, so that records can be handled as
// soon as they arrive. An error counts as the end, like a closed pipe.
bool LiveReader::readSome() {
    char block[65536];
    for (;;) {
#if defined(_WIN32)
        const int got = _read(descriptor_, block, sizeof block);
#else
        const ssize_t got = ::read(descriptor_, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (got <= 0) {
            return false;
        }
        received_.append(block, static_cast<std::size_t>(got));
        return true;
    }
}

// No record does not mean the end of the channel, only that more bytes are needed; readSome tells
// of the end.
std::optional<LiveRecord> LiveReader::next() {
    for (;;) {
        const std::size_t end = received_.find('\n', start_);
        if (end == std::string::npos) {
            // Given records are removed only once no whole one is left, which saves moving the
            // rest for each. After "idle", a newline and "rea", the first call gives idle and sets
            // start_ to 5; the second keeps "rea" for the next readSome to complete.
            received_.erase(0, start_);
            start_ = 0;
            return std::nullopt;
        }
        // Points into received_, so it must be read before that string changes; the record made
        // from it holds copies.
        const std::string_view line(received_.data() + start_, end - start_);
        start_ = end + 1;
        std::optional<LiveRecord> record = readLiveRecord(line);
        if (record) {
            return record;
        }
    }
}

}  // namespace vorn::panelhost
