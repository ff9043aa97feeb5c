// The verbs that replay what validate delivered: a parent query as a word
// (null data, a held answer), the hand-back of a held answer block, any
// reason, odd replies from a seed, a rebuild, a second panel of the
// library, and marks of the panel's blocks.
#include <cstdint>
#include <memory>

#include "host/odd_replies.h"
#include "kit/numbers.h"
#include "kit/panel_allocations.h"
#include "script/verb.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// Shared by the number message and the data message, so both show the same form.
const char* const kCallbackForm = "callback REASON null|record";

// The table has already limited the line to one or two words, so two words mean that something
// stands where hold may stand. A quoted "hold" is refused, since the keyword is written bare.
std::string checkQueryExact(const ScriptRunner::Line& line) {
    const bool hold = line.words.size() == 2;
    if (hold && (line.words[1].quoted || line.words[1].text != "hold")) {
        return "write query-exact TEXT|null [hold]";
    }
    return std::string();
}

// Checks only that N is a number. Whether block N is held depends on the session at that moment,
// so handBack tests it when the line runs.
std::string checkHandBack(const ScriptRunner::Line& line) {
    if (kit::wholeNumber<std::size_t>(line.word(0))) {
        return std::string();
    }
    return kit::notAWholeNumber<std::size_t>("", line.word(0), 0, SIZE_MAX) +
           " (write hand-back N)";
}

// The reason may be any 32-bit value, negative ones included, because the verb is there to deliver
// reasons of any kind. The data word is compared as text, so other spellings are refused.
std::string checkCallback(const ScriptRunner::Line& line) {
    if (std::string problem = numberProblem(line.word(0), kCallbackForm, INT32_MIN);
        !problem.empty()) {
        return problem;
    }
    const std::string& data = line.word(1);
    if (data != "null" && data != "record") {
        return std::string("write ") + kCallbackForm;
    }
    // The number has passed the test above, so checkedNumber gives its real value here and not its
    // fallback of 0.
    if (checkedNumber(line.word(0)) == PARENT_QUERY && data == "record") {
        return "callback: a parent query with data is query-exact";
    }
    return std::string();
}

// A seed uses the whole unsigned 64-bit range, which is wider than the 32-bit range of
// numberProblem, so the check is made directly.
std::string checkOddReplies(const ScriptRunner::Line& line) {
    if (kit::wholeNumber<std::uint64_t>(line.word(0))) {
        return std::string();
    }
    return kit::notAWholeNumber<std::uint64_t>("", line.word(0), 0, UINT64_MAX) +
           " (write odd-replies SEED)";
}

// The verb takes the rest of the line raw, so no word count is applied to it and this check has to
// refuse extra text. Blanks after the verb are already gone from rest.
std::string checkRebuild(const ScriptRunner::Line& line) {
    return line.rest.empty() ? std::string() : std::string("write rebuild");
}

// The inner line is read in full without being run, so a misspelt verb after other is reported
// when the outer line is checked. An inner other is checked the same way, one level deeper.
std::string checkOther(const ScriptRunner::Line& line) {
    const std::string problem = ScriptRunner::problemOf(line.rest);
    return problem.empty() ? problem : "other: " + problem;
}

}  // namespace

// The kind decides more than the place in the help: an event line fails when the panel is gone.
// The rebuild entry is a check for that reason, as it has to work after quit.
const std::vector<ScriptRunner::Verb>& ScriptRunner::replayVerbs() {
    static const std::vector<Verb> table = {
        {"query-exact", "query-exact TEXT|null [hold]",
         "a parent query as a word (null: null data); hold keeps the answer block", VerbKind::event,
         VerbArguments::words(1, 2), &ScriptRunner::queryExact, checkQueryExact},
        {"hand-back", "hand-back N", "hand back the held answer block N (0: the oldest)",
         VerbKind::event, VerbArguments::words(1, 1), &ScriptRunner::handBack, checkHandBack},
        {"callback", "callback REASON null|record",
         "callback() with any reason, data null or a zeroed record", VerbKind::event,
         VerbArguments::words(2, 2), &ScriptRunner::callback, checkCallback},
        {"odd-replies", "odd-replies SEED",
         "from now on a quarter of the replies missing, empty or odd, as validate draws them",
         VerbKind::check, VerbArguments::words(1, 1), &ScriptRunner::oddReplies, checkOddReplies},
        {"rebuild", "rebuild", "destroy the panel if it lives and build a new one on a fresh host",
         VerbKind::check, VerbArguments::rest(), &ScriptRunner::rebuild, checkRebuild},
        {"other", "other LINE", "LINE for a second panel of the library (built at first use)",
         VerbKind::check, VerbArguments::rest(), &ScriptRunner::other, checkOther},
        {"mark-blocks", "mark-blocks NAME", "remember how many blocks the panel holds",
         VerbKind::check, VerbArguments::rest(), &ScriptRunner::markBlocks},
        {"check-blocks", "check-blocks NAME", "the panel holds no more blocks than at the mark",
         VerbKind::check, VerbArguments::rest(), &ScriptRunner::checkBlocks},
    };
    return table;
}

ScriptRunner::Outcome ScriptRunner::queryExact(const Line& line) {
    const std::vector<Word>& words = line.words;
    const bool hold = words.size() == 2;
    // A bare null means null data, while a quoted "null" is the four-letter text.
    const bool null = !words[0].quoted && words[0].text == "null";
    beginEventLine();
    lastAnswer_ = session_.query(null ? nullptr : words[0].text.c_str(), hold);
    // Counted like a plain query, so expectAnswer can look at the answer of either verb.
    ++queries_;
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::handBack(const Line& line) {
    // Should the word not be a number, SIZE_MAX fails the range test below. With two blocks held,
    // 0 and 1 pass and 2 is refused.
    const std::size_t which = kit::wholeNumber<std::size_t>(line.word(0)).value_or(SIZE_MAX);
    if (which >= session_.heldBlocks()) {
        return fail(line.where, "hand-back: the host holds " +
                                    std::to_string(session_.heldBlocks()) + " answer blocks");
    }
    // Begun after the range test, so a refused line leaves the expectations on the event before
    // it.
    beginEventLine();
    session_.releaseHeld(which);
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::callback(const Line& line) {
    // Everything recorded for the previous event is dropped before the call, so the commands sent
    // during it are the ones the next expectations see.
    beginEventLine();
    session_.rawCallback(checkedNumber(line.word(0)), line.word(1) == "record");
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::oddReplies(const Line& line) {
    // No event is begun: the line changes how later calls are answered, and expectations after it
    // still look at the last event.
    installOddReplies(session_, kit::wholeNumber<std::uint64_t>(line.word(0)).value_or(0));
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::rebuild(const Line& line) {
    // Although its kind is check, a rebuild begins an event, so the expectations after it do not
    // match commands left from before.
    beginEventLine();
    return session_.rebuild() ? Outcome::done
                              : fail(line.where, "rebuild: the factory returned no panel");
}

ScriptRunner::Outcome ScriptRunner::other(const Line& line) {
    // Built once and then kept, so later other lines go on with the same second panel and its
    // state.
    if (!otherSession_) {
        // Its commands are not this panel's: text traces show only what
        // went wrong with it.
        otherTrace_ = std::make_unique<Trace>(
            stdout, trace_.style() == TraceStyle::full ? TraceStyle::quiet : trace_.style());
        // The session is given the trace and the runner is given both, so they are made in this
        // order. The second panel comes from the same factory and facility as the first.
        otherSession_ = std::make_unique<Session>(session_.factory(),
                                                  session_.host().state().facility(), *otherTrace_);
        otherRunner_ = std::make_unique<ScriptRunner>(*otherSession_, *otherTrace_);
        if (!otherSession_->start(session_.folder())) {
            return fail(line.where, "other: the factory returned no second panel");
        }
    }
    // The second runner has its own recorded commands and cursor, so "other expect TEXT" looks at
    // the second panel's event. The kind of a failure is passed on, which keeps an unreadable
    // inner line apart from an unmet one.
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
    // Without counting, a later comparison would prove nothing, so the mark fails at once.
    if (!kit::allocations::counting()) {
        return fail(line.where, "mark-blocks: the panel's blocks are not counted here");
    }
    // The whole rest of the line is the name, blanks included. Marking the same name again
    // replaces the old mark.
    blockMarks_[std::string(line.rest)] =
        BlockMark{kit::allocations::liveBlocks(), kit::allocations::liveBytes()};
    return Outcome::done;
}

ScriptRunner::Outcome ScriptRunner::checkBlocks(const Line& line) {
    const auto mark = blockMarks_.find(std::string(line.rest));
    if (mark == blockMarks_.end()) {
        return fail(line.where, "check-blocks: no mark-blocks " + quotedShown(line.rest));
    }
    const std::size_t blocks = kit::allocations::liveBlocks();
    // Holding fewer blocks than at the mark is accepted. With 10 blocks marked and 12 now, the
    // message reports 2 more; the byte difference is given for information and does not decide the
    // outcome.
    if (blocks > mark->second.blocks) {
        return fail(line.where,
                    "the panel holds " + std::to_string(blocks - mark->second.blocks) +
                        " blocks (" +
                        std::to_string(kit::allocations::liveBytes() - mark->second.bytes) +
                        " bytes) more than at mark-blocks " + shown(line.rest));
    }
    return Outcome::done;
}

}  // namespace vorn::panelhost
