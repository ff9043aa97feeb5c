// The verbs that replay what validate delivered: a parent query as a word
// (null data, a held answer), the hand-back of a held answer block, any
// reason, odd replies from a seed, a rebuild, a second panel of the
// library, and marks of the panel's blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/odd_replies.h"
#include "host/panel_blocks.h"
#include "kit/numbers.h"
#include "kit/panel_allocations.h"
#include "script/verb.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// Shared by the number reading and the check of the second word, so both messages show the same
// form.
const char* const kCallbackForm = "callback REASON null|record";

// The table admits one or two words here, so a first word is there to read and a second can be
// nothing but `hold`. Quotes make the difference: null as a bare word sends null data, while
// "null" in quotes sends those four letters as the text. A quoted "hold" is refused.
EventReading readQueryExact(const ScriptRunner::Line& line) {
    const bool hold = line.words.size() == 2;
    if (hold && (line.words[1].quoted || line.words[1].text != "hold")) {
        return lineProblem("write query-exact TEXT|null [hold]");
    }
    const Word& text = line.words[0];
    const bool null = !text.quoted && text.text == "null";
    return eventRead(
        event::Query{null ? std::nullopt : std::optional<std::string>(text.text), hold});
}

EventReading readHandBack(const ScriptRunner::Line& line) {
    // Only the form of the number is checked here; whether a block with that number is held is not
    // asked while reading.
    if (const std::optional<std::size_t> held = kit::wholeNumber<std::size_t>(line.word(0))) {
        return eventRead(event::HandBack{*held});
    }
    return lineProblem(kit::notAWholeNumber<std::size_t>("", line.word(0), 0, SIZE_MAX) +
                       " (write hand-back N)");
}

EventReading readCallback(const ScriptRunner::Line& line) {
    // The lower bound is the smallest 32-bit value, so negative reasons can be written as well.
    const NumberReading reason = readNumber(line.word(0), kCallbackForm, INT32_MIN);
    if (!reason.value) {
        return lineProblem(reason.problem);
    }
    const std::string& data = line.word(1);
    if (data != "null" && data != "record") {
        return lineProblem(std::string("write ") + kCallbackForm);
    }
    // A record is refused for a parent query because `query-exact` is the verb that carries its
    // text. With null data the parent query is let through.
    if (*reason.value == PARENT_QUERY && data == "record") {
        return lineProblem("callback: a parent query with data is query-exact");
    }
    return eventRead(event::RawCallback{*reason.value, data == "record"});
}

EventReading readRebuild(const ScriptRunner::Line& line) {
    // The verb takes the rest of the line as it stands, so stray text after it has to be refused
    // here.
    return line.rest.empty() ? eventRead(event::Rebuild{}) : lineProblem("write rebuild");
}

// The seed of an odd-replies line; nullopt when it is none.
std::optional<std::uint64_t> seedOf(const ScriptRunner::Line& line) {
    return kit::wholeNumber<std::uint64_t>(line.word(0));
}

// An empty string means the line is good. The check reads the seed through the same `seedOf` as
// the handler, which therefore can take the value without testing it again.
std::string checkOddReplies(const ScriptRunner::Line& line) {
    if (seedOf(line)) {
        return std::string();
    }
    return kit::notAWholeNumber<std::uint64_t>("", line.word(0), 0, UINT64_MAX) +
           " (write odd-replies SEED)";
}

// Checks the inner line by itself, without a facility's crosspoints, and puts "other: " before its
// problem so that the message points to the inner line.
std::string checkOther(const ScriptRunner::Line& line) {
    const std::string problem = ScriptRunner::problemOf(line.rest);
    return problem.empty() ? problem : "other: " + problem;
}

}  // namespace

// The table is built on the first call and kept. A verb that comes down to one host event has a
// function that turns its line into that event; the others name a member function that does the
// work, some with a check of the line beside it. Verbs with `words` are given the least and most
// words they take, on which the readers above rely when they ask for a word by its place. Those
// with `rest` get the text unsplit.
const std::vector<ScriptRunner::Verb>& ScriptRunner::replayVerbs() {
    static const std::vector<Verb> table = {
        {"query-exact", "query-exact TEXT|null [hold]",
         "a parent query as a word (null: null data); hold keeps the answer block", VerbKind::event,
         VerbArguments::words(1, 2), &readQueryExact},
        {"hand-back", "hand-back N", "hand back the held answer block N (0: the oldest)",
         VerbKind::event, VerbArguments::words(1, 1), &readHandBack},
        {"callback", "callback REASON null|record",
         "callback() with any reason, data null or a zeroed record", VerbKind::event,
         VerbArguments::words(2, 2), &readCallback},
        {"odd-replies", "odd-replies SEED",
         "from now on a quarter of the replies missing, empty or odd, as validate draws them",
         VerbKind::check, VerbArguments::words(1, 1),
         LineHandler{&ScriptRunner::oddReplies, checkOddReplies}},
        {"rebuild", "rebuild", "destroy the panel if it lives and build a new one on a fresh host",
         VerbKind::check, VerbArguments::rest(), &readRebuild},
        {"other", "other LINE", "LINE for a second panel of the library (built at first use)",
         VerbKind::check, VerbArguments::rest(), LineHandler{&ScriptRunner::other, checkOther}},
        {"mark-blocks", "mark-blocks NAME", "remember how many blocks the panel holds",
         VerbKind::check, VerbArguments::rest(), LineHandler{&ScriptRunner::markBlocks}},
        {"check-blocks", "check-blocks NAME", "the panel holds no more blocks than at the mark",
         VerbKind::check, VerbArguments::rest(), LineHandler{&ScriptRunner::checkBlocks}},
    };
    return table;
}

ScriptRunner::Outcome ScriptRunner::oddReplies(const Line& line) {
    // Its check passed: the line holds a seed.
    installOddReplies(session_, seedOf(line).value());
    return Outcome::done;
}

// Runs the inner line on a runner and session of their own, which live on between lines, so the
// second panel keeps its state from one `other` line to the next. It is loaded from the same
// folder, factory and facility as the first. An inner line that is itself an `other` line goes to
// the second runner, which has a further panel of its own.
ScriptRunner::Outcome ScriptRunner::other(const Line& line) {
    if (!otherSession_) {
        // Its commands are not this panel's: text traces show only what
        // went wrong with it.
        otherTrace_ = std::make_unique<Trace>(
            stdout, stderr,
            trace_.style() == TraceStyle::full ? TraceStyle::quiet : trace_.style());
        // The trace has to exist before these two, as both are built on it.
        otherSession_ = std::make_unique<Session>(session_.factory(),
                                                  session_.host().state().facility(), *otherTrace_);
        otherRunner_ = std::make_unique<ScriptRunner>(*otherSession_, *otherTrace_);
        if (!otherSession_->deliver(event::Load{session_.folder()}).built) {
            return fail(line.where, "other: the factory returned no second panel");
        }
    }
    // The kind of outcome is passed on unchanged, because `playScript` may go on past a failed
    // line but not past wrong input. The message is the second runner's, marked as coming from the
    // other panel.
    switch (otherRunner_->runLine(line.rest, line.where)) {
        case Outcome::done:
            break;
        case Outcome::failed:
            return fail(line.where, "other: " + otherRunner_->lastFailure());
        case Outcome::wrongInput:
            return wrongInput(line.where, "other: " + otherRunner_->lastFailure());
    }
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::markBlocks(const Line& line) {
    // Without counting, a later check would compare meaningless numbers, so the mark itself fails.
    if (!kit::allocations::counting()) {
        return fail(line.where, "mark-blocks: the panel's blocks are not counted here");
    }
    // The name is the whole rest of the line, blanks included. Marking the same name again
    // replaces the earlier mark. The allocation count is kept beside the live blocks so that a
    // failed check can look for what was allocated after this moment.
    blockMarks_[std::string(line.rest)] =
        BlockMark{kit::allocations::liveBlocks(), kit::allocations::liveBytes(),
                  kit::allocations::allocationCount()};
    return Outcome::done;
}

// Compares the live blocks with those at the mark and describes the growth when there is any. The
// mark is not removed, so several checks can be made against it.
ScriptRunner::Outcome ScriptRunner::checkBlocks(const Line& line) {
    const auto mark = blockMarks_.find(std::string(line.rest));
    if (mark == blockMarks_.end()) {
        return fail(line.where, "check-blocks: no mark-blocks " + quotedShown(line.rest));
    }
    const BlockMark& marked = mark->second;
    // The number of blocks alone decides: as many or fewer pass, whatever their size.
    if (kit::allocations::liveBlocks() <= marked.blocks) {
        return Outcome::done;
    }
    kit::allocations::LiveSince kept = kit::allocations::liveSince(marked.allocations);
    showAllocationToMemcheck(kept.oldest);
    // Replaces the count from `liveSince` with the net growth, as the message speaks of blocks
    // more than at the mark: 40 then and 43 now are told as 3. The return above leaves at least 1
    // here.
    kept.blocks = kit::allocations::liveBlocks() - marked.blocks;
    kept.bytes = kit::allocations::liveBytes() - marked.bytes;
    return fail(line.where, "the panel holds " +
                                keptBlocksWords(kept, &session_,
                                                " more than at mark-blocks " + shown(line.rest)));
}

}  // namespace vorn::panelhost
