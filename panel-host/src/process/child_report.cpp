/*
 * Carries a child's account of its run to its parent. In the child, ChildReporter turns calls into
 * tagged records on its RecordWriter and flushes where the news must not wait; in the parent,
 * ChildReport::apply folds the records, in order, into the state that describes the run. Field
 * order is the agreement between the two, so a method and its case in apply change together. Two
 * globals serve the end of a process: dyingReporter lets reportDeath write a last event, and
 * processChannel lets refusedCall speak without a reporter.
 */
#include "process/child_report.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "exit_codes.h"
#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "process/child_process.h"
#include "text/line_file.h"

namespace vorn::panelhost {

namespace {

// The reporter of this process, for its death.
std::atomic<ChildReporter*> dyingReporter{nullptr};

// This process's channel, for what is told after its reporter is gone, and
// the most bytes of a refused call's words told there.
RecordChannel processChannel;
constexpr std::size_t kMostRefusedCallBytes = 2000;

// "event N\n" in `record`, with no call that may not run as the process
// dies; its length.
std::size_t eventRecord(std::uint64_t number, char (&record)[40]) noexcept {
    // The longest number has 20 digits, so the record takes at most 6 + 20 + 1 = 27 of its 40
    // bytes. No NUL ends it; the returned length bounds it.
    constexpr char kTag[] = "event\t";
    std::size_t at = 0;
    for (; kTag[at] != '\0'; ++at) {
        record[at] = kTag[at];
    }
    char digits[24];
    std::size_t count = 0;
    // Digits come out last first, so 307 is stored as 7, 0, 3 and copied back in reverse below;
    // the do-while gives 0 its one digit.
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) {
        record[at++] = digits[--count];
    }
    record[at++] = '\n';
    return at;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : "\n") + line;
    }
    return joined;
}

std::vector<std::string> splitLines(const std::string& joined) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < joined.size();) {
        // With no newline left, find gives npos and min takes the end of the text: for "a",
        // newline, "b", the ends are 1 and 3, and at becomes 4, which ends the loop. Empty text
        // gives no lines.
        const std::size_t end = std::min(joined.find('\n', at), joined.size());
        lines.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

void ScriptLines::add(const ScriptLine& line) {
    // Room for the replay's header lines within what run reads.
    constexpr std::uint64_t kMost = kMostFileBytes - 64 * 1024;
    // The 1 is for the newline. Once a line did not fit, cut refuses later ones too, even short
    // ones, so the text stays an unbroken beginning of the script.
    if (cut || text.size() + line.text.size() + 1 > kMost) {
        cut = true;
        return;
    }
    text += line.text;
    text += '\n';
    if (line.event) {
        // The offset just past this line's newline, so the text before it is the script through
        // this event's line.
        events.push_back(EventEnd{*line.event, text.size()});
    }
}

ChildReporter::ChildReporter(const std::string& channel, RecordWriter::Flushing flushing)
    : writer_(channel.empty() ? RecordChannel{} : childChannel(channel), flushing) {
    if (!writer_.enabled()) {
        return;
    }
    processChannel = childChannel(channel);
    static bool registered = false;
    // The hooks stay for the life of the process and find the reporter through dyingReporter, so a
    // second reporter must not add them again. The exit hook matters when std::exit runs while a
    // reporter is a live local object, which it does not destroy.
    if (!registered) {
        registered = true;
        reportBeforeDying(reportDeath);
        std::atexit(reportDeath);
    }
    dyingReporter = this;
}

ChildReporter::~ChildReporter() {
    writer_.flush();
    ChildReporter* self = this;
    // Clears the global only if it still names this reporter; a later one that took its place
    // stays. The local copy is needed because a failed exchange writes the value found into it.
    dyingReporter.compare_exchange_strong(self, nullptr);
}

void ChildReporter::reportDeath() noexcept {
    // Taking the pointer out lets only the first of the death and exit hooks write; a second finds
    // null and returns.
    ChildReporter* reporter = dyingReporter.exchange(nullptr);
    if (reporter == nullptr) {
        return;
    }
    char record[40];
    const std::size_t size =
        reporter->inEvent_ ? eventRecord(reporter->eventEntered_.get(), record) : 0;
    reporter->writer_.writeAsItDies(record, size);
}

void ChildReporter::beginStep(const Location& where, std::string_view what) {
    const std::string line = std::to_string(where.line);
    writer_.write(RecordTag::step, {where.file, line, what});
}

void ChildReporter::traceLine(std::string_view kind, const std::string& line) {
    writer_.write(RecordTag::trace, {kind, line});
}

void ChildReporter::hostEvent(const std::string& line) {
    // Out before the call into the panel that the line tells.
    writer_.write(RecordTag::hostEvent, {line});
    writer_.flush();
}

void ChildReporter::recordText(const std::string& text) {
    writer_.write(RecordTag::recordText, {text});
}

void ChildReporter::expectations(std::uint64_t checked, const std::string& summary,
                                 const std::vector<std::string>& failedAt) {
    writer_.write(RecordTag::expectations,
                  {std::to_string(checked), summary, joinedLines(failedAt)});
}

void ChildReporter::contract(std::uint64_t expected, std::uint64_t unread) {
    writer_.write(RecordTag::contract, {std::to_string(expected), std::to_string(unread)});
}

void ChildReporter::coverage(const std::string& summaryLine,
                             const std::vector<std::string>& items) {
    std::vector<std::string_view> fields = {summaryLine};
    fields.insert(fields.end(), items.begin(), items.end());
    writer_.write(RecordTag::coverage, fields);
}

void ChildReporter::hung(int seconds) {
    writer_.write(RecordTag::hung, {std::to_string(seconds)});
    writer_.flush();
}

void ChildReporter::check(const std::string& name, const char* result, const std::string& reason) {
    writer_.write(RecordTag::check, {name, result, reason});
}

void ChildReporter::detail(const std::string& line) {
    writer_.write(RecordTag::detail, {line});
}

void ChildReporter::event(std::uint64_t number) {
    writer_.write(RecordTag::event, {std::to_string(number)});
}

void ChildReporter::replayThrough(const std::string& through) {
    writer_.write(RecordTag::replayThrough, {through});
}

void ChildReporter::scriptLine(std::optional<std::uint64_t> event, const std::string& line) {
    // An empty first field marks a line that belongs to no event, which applyCheckRecord turns
    // back into nullopt.
    writer_.writeUnrung(RecordTag::scriptLine, {event ? std::to_string(*event) : "", line});
}

void ChildReporter::replayFolder(const std::string& folder) {
    writer_.write(RecordTag::replayFolder, {folder});
}

void ChildReporter::progress(std::uint64_t event) {
    writer_.write(RecordTag::progress, {std::to_string(event)});
    writer_.flush();
}

void ChildReporter::memcheckError(std::uint64_t event) {
    writer_.write(RecordTag::memcheckError, {std::to_string(event)});
}

void ChildReporter::refusedCall(const std::string& words) noexcept {
    if (processChannel.descriptor < 0) {
        return;
    }
    // Building the line may allocate and throw, and an exception leaving a noexcept function would
    // end the process. The write goes straight to processChannel, past any reporter's writer.
    try {
        std::string line;
        appendRecord(line, RecordTag::refusedCall, {words.substr(0, kMostRefusedCallBytes)});
        writeAll(processChannel, line.data(), line.size());
    } catch (...) {
        // Nothing more can be told.
    }
}

void ChildReporter::enterEvent(std::uint64_t number) noexcept {
    // Nothing is sent here; the number is kept for reportDeath. It is set before the flag, so that
    // the flag does not announce an earlier event's number.
    eventEntered_.set(number);
    inEvent_ = true;
}

void ChildReporter::leaveEvents() noexcept {
    inEvent_ = false;
}

bool ChildReporter::ready() {
    return writer_.write(RecordTag::ready, {}) && writer_.flush();
}

bool ChildReporter::view(bool alive, std::string_view json) {
    return writer_.write(RecordTag::view, {alive ? "alive" : "gone", json});
}

bool ChildReporter::outline(const std::vector<std::string>& controls) {
    const std::vector<std::string_view> fields(controls.begin(), controls.end());
    return writer_.write(RecordTag::outline, fields);
}

bool ChildReporter::idle() {
    return writer_.write(RecordTag::idle, {}) && writer_.flush();
}

void ChildReporter::end(int exitCode) {
    writer_.write(RecordTag::end, {std::to_string(exitCode)});
    writer_.flush();
}

namespace {

// A call refused after the child's own account fails what passed with it,
// and the child ends with 1.
void applyRefusedCall(const std::string& words, ChildReport& report) {
    report.refusedCalls.push_back(words);
    // A check that already failed keeps its own reason and details. Any other result becomes a
    // failure with these words, and the details that went with the old result are dropped.
    if (report.check && report.check->result != "fail") {
        report.check->result = "fail";
        report.check->reason = words;
        report.check->details.clear();
        report.replayThrough = "all";
    }
    // Only an unset or passing code is replaced, so another failure code stays. An end record
    // applied later sets the code anew.
    if (!report.exitCode || *report.exitCode == kExitPassed) {
        report.exitCode = kExitFailed;
    }
}

void applyStep(const std::vector<std::string>& fields, ChildReport& report) {
    report.where = Location{fields[0], kit::wholeNumber<int>(fields[1]).value_or(0)};
    report.what = kit::shown(fields[2]);
    // The event belonged to the step before; this step has none until a hostEvent record comes.
    report.event.reset();
    report.inStep = true;
}

void applyTraceLine(const std::string& line, ChildReport& report) {
    // Equality is enough because each call adds one line; the oldest goes first, so the last
    // kTraceLinesReported remain.
    if (report.trace.size() == kTraceLinesReported) {
        report.trace.erase(report.trace.begin());
    }
    report.trace.push_back(kit::shown(line));
}

// What a validate child said of its check and its replay.
void applyCheckRecord(const Record& record, ChildReport& report) {
    const std::vector<std::string>& fields = record.fields;
    switch (record.tag) {
        case RecordTag::check:
            // The first check record stands and a second is ignored, so it cannot undo a failure
            // set by applyRefusedCall.
            if (!report.check) {
                report.check = ChildReport::Check{fields[0], fields[1], fields[2], {}};
            }
            break;
        case RecordTag::detail:
            if (report.check) {
                report.check->details.push_back(fields[0]);
            }
            break;
        case RecordTag::event:
            report.eventNumber = kit::wholeNumber<std::uint64_t>(fields[0]);
            break;
        case RecordTag::replayThrough:
            report.replayThrough = fields[0];
            break;
        case RecordTag::scriptLine:
            report.scriptLines.add(ScriptLine{
                fields[0].empty() ? std::nullopt : kit::wholeNumber<std::uint64_t>(fields[0]),
                fields[1]});
            break;
        case RecordTag::replayFolder:
            if (!report.replayFolder) {
                report.replayFolder = fields[0];
            }
            break;
        case RecordTag::progress:
            report.progress = kit::wholeNumber<std::uint64_t>(fields[0]);
            break;
        case RecordTag::memcheckError:
            if (!report.memcheckError) {
                report.memcheckError = kit::wholeNumber<std::uint64_t>(fields[0]);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Each case reads fields by position, so a record must carry as many as the matching ChildReporter
// method sends. Numbers that do not parse become 0 or leave the value unset.
void ChildReport::apply(const Record& record) {
    switch (record.tag) {
        case RecordTag::step:
            applyStep(record.fields, *this);
            break;
        case RecordTag::refusedCall:
            applyRefusedCall(record.fields[0], *this);
            break;
        case RecordTag::trace:
            // Counted here because the trace keeps only its last lines: a violation whose line has
            // dropped out still counts.
            contract.violations += record.fields[0] == "violation" ? 1 : 0;
            applyTraceLine(record.fields[1], *this);
            break;
        case RecordTag::contract:
            contract.expected = kit::wholeNumber<std::uint64_t>(record.fields[0]).value_or(0);
            contract.unread = kit::wholeNumber<std::uint64_t>(record.fields[1]).value_or(0);
            break;
        case RecordTag::hostEvent:
            applyTraceLine(record.fields[0], *this);
            event = trace.back();
            break;
        case RecordTag::expectations:
            expectations =
                Expectations{kit::wholeNumber<std::uint64_t>(record.fields[0]).value_or(0),
                             record.fields[1], splitLines(record.fields[2])};
            break;
        case RecordTag::coverage:
            coverage =
                Coverage{record.fields[0],
                         std::vector<std::string>(record.fields.begin() + 1, record.fields.end())};
            break;
        case RecordTag::hung:
            hungAfter = kit::wholeNumber<int>(record.fields[0]);
            break;
        case RecordTag::idle:
            inStep = false;
            break;
        case RecordTag::recordText:
            recordText += record.fields[0];
            break;
        case RecordTag::end:
            exitCode = kit::wholeNumber<int>(record.fields[0]);
            break;
        default:
            // Tags that applyCheckRecord does not handle either, such as ready, view and outline,
            // change nothing in the report; a ChildWatch sees those records in took.
            applyCheckRecord(record, *this);
    }
}

}  // namespace vorn::panelhost
