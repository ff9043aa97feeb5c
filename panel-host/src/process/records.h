// The one protocol between panel-host and the child processes it starts:
// records, each written whole as it happens and read as it comes. A child
// tells its parent on its channel (the descriptor or handle --child names);
// serve's parent sends its child on the child's standard input.
//
//   record                      from    what it tells
//   step FILE LINE WHAT         child   run, serve: a step begins (a line of
//                                       the script or the prompt, a page's
//                                       event, the start-up, the timer ticks
//                                       of the real clock, the teardown)
//   trace KIND LINE             child   run, serve: a line of the trace, its
//                                       kind's name and its text for a person
//   host-event LINE             child   run, serve: the host calls into the
//                                       panel; the trace's line of it
//   script-line N LINE          child   validate: a line of the check's
//                                       replay as it comes: the script line
//                                       of event N, told as the host is
//                                       about to deliver it (before the call
//                                       into the panel); N empty for a line
//                                       that is no event (odd-replies,
//                                       mark-blocks, other expect ...)
//   replay-folder FOLDER        child   validate: the check builds its first
//                                       panel with FOLDER, which run gives
//                                       the panel of its replay
//   record-text TEXT            child   run: more of the session's record
//                                       (--record), as the recorder wrote it
//   expectations N TEXT WHERE   child   run: the expectations checked so far,
//                                       as the last line counts them, and
//                                       where those that failed stand, a line
//                                       each
//   contract EXPECTED UNREAD    child   run: the violations the script
//                                       expects so far and the commands of
//                                       the panel nothing has read, so that
//                                       a session that ends early still
//                                       sums them up
//   coverage SUMMARY KIND NAME COUNT ...
//                               child   run, validate: what the session or
//                                       the check exercised (--coverage), an
//                                       item a group; SUMMARY the summary
//                                       line the parent prints it with (run;
//                                       empty for validate)
//   hung SECONDS                child   the step or check kept the panel busy
//                                       past its limit
//   check NAME RESULT REASON    child   validate: a check's result (pass,
//                                       fail or skip) and its reason
//   detail LINE                 child   validate: a further line of it
//   event N                     child   validate: the event of the failure,
//                                       or the one the child was in as it died
//   replay-through N|all        child   validate: through which event a
//                                       replay plays the failure
//   progress N                  child   validate: the event the check is at,
//                                       about once a second; serve: a beat
//                                       (N 0), about once a second
//   memcheck-error N            child   validate: the event in which memcheck
//                                       counted its first error
//   refused-call WORDS          child   a call into the host refused where
//                                       the child's own account was over: at
//                                       process exit after every teardown,
//                                       or from a process the panel forked
//                                       once no host looked; the check or
//                                       the session fails with it, and the
//                                       child ends with 1
//   end CODE                    child   the child ends on its own with CODE
//   ready                       child   serve: the panel is built; the child
//                                       takes events
//   view LIFE JSON              child   serve: the panel as the page draws it;
//                                       LIFE "alive" while it takes events,
//                                       else "gone"
//   outline PANEL ID ROLE ...   child   serve: what a page may act on, ROLE
//                                       "list" or "control"
//   idle                        child   run, serve: the step has ended
//   page-event LINE             parent  serve: a page's event, as the script
//                                       line that delivers it
//   stop                        parent  serve: destroy the panel and end
//
// A record is one line: its tag, then each field after a tab, with tab,
// line end and backslash escaped (\t, \n, \r, \\), so that any text travels
// as it is. A record of a tag the reader does not know, or with fields that
// do not fit its tag, is passed over.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

// The records, a line each: the tag's name in code and in a record, and the
// fields it has, `fixed` of them and then any number of groups of `group`
// (0: none).
#define VORN_CHILD_RECORDS(RECORD)                \
    RECORD(step, "step", 3, 0)                    \
    RECORD(trace, "trace", 2, 0)                  \
    RECORD(hostEvent, "host-event", 1, 0)         \
    RECORD(scriptLine, "script-line", 2, 0)       \
    RECORD(replayFolder, "replay-folder", 1, 0)   \
    RECORD(recordText, "record-text", 1, 0)       \
    RECORD(expectations, "expectations", 3, 0)    \
    RECORD(contract, "contract", 2, 0)            \
    RECORD(coverage, "coverage", 1, 3)            \
    RECORD(hung, "hung", 1, 0)                    \
    RECORD(check, "check", 3, 0)                  \
    RECORD(detail, "detail", 1, 0)                \
    RECORD(event, "event", 1, 0)                  \
    RECORD(replayThrough, "replay-through", 1, 0) \
    RECORD(progress, "progress", 1, 0)            \
    RECORD(memcheckError, "memcheck-error", 1, 0) \
    RECORD(refusedCall, "refused-call", 1, 0)     \
    RECORD(end, "end", 1, 0)                      \
    RECORD(ready, "ready", 0, 0)                  \
    RECORD(view, "view", 2, 0)                    \
    RECORD(outline, "outline", 0, 3)              \
    RECORD(idle, "idle", 0, 0)                    \
    RECORD(pageEvent, "page-event", 1, 0)         \
    RECORD(stop, "stop", 0, 0)

enum class RecordTag {
#define VORN_RECORD_TAG(tag, name, fixed, group) tag,
    VORN_CHILD_RECORDS(VORN_RECORD_TAG)
#undef VORN_RECORD_TAG
};

struct Record {
    RecordTag tag = RecordTag::idle;
    std::vector<std::string> fields;  // after the tag
};

// Appends the line of a record (its line end included) to `line`.
void appendRecord(std::string& line, RecordTag tag, const std::string_view* fields,
                  std::size_t count);
inline void appendRecord(std::string& line, RecordTag tag,
                         std::initializer_list<std::string_view> fields) {
    appendRecord(line, tag, fields.begin(), fields.size());
}
inline void appendRecord(std::string& line, RecordTag tag,
                         const std::vector<std::string_view>& fields) {
    appendRecord(line, tag, fields.data(), fields.size());
}

// Reads the record of a line (without its line end) into `record`; false for
// one that is no record of the protocol.
bool readRecord(std::string_view line, Record& record);

}  // namespace vorn::panelhost
