// What a child process tells its parent: each record as the child writes it
// on its channel and as the parent applies it to its report, texts exactly,
// whatever they hold; records held until the child writes them, and those
// it writes as it dies.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "process/child_report.h"
#include "process/record_channel.h"
#include "test_cases.h"
#include "text/line_file.h"

namespace vorn::panelhost {
namespace {

using test::Texts;

// A pipe that a reporter writes to as a child writes to its channel, and
// that the test reads as the parent does.
class Channel : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(_WIN32)
        HANDLE reading = nullptr;
        HANDLE writing = nullptr;
        ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 1 << 20));
        reading_ = _open_osfhandle(reinterpret_cast<intptr_t>(reading), _O_RDONLY | _O_BINARY);
        channel_ = std::to_string(reinterpret_cast<std::uintptr_t>(writing));
#else
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        reading_ = ends[0];
        writing_ = ends[1];
        channel_ = std::to_string(writing_);
#endif
    }
    void TearDown() override {
#if defined(_WIN32)
        _close(reading_);
#else
        ::close(reading_);
        ::close(writing_);
#endif
    }

    // The report of what the channel holds so far.
    ChildReport reportSoFar() {
        readSoFar();
        return report_;
    }
    // The records the channel holds so far, applied to the report.
    std::size_t readSoFar() {
#if defined(_WIN32)
        // A pipe's read waits for bytes: only those there are read.
        DWORD available = 0;
        const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(reading_));
        while (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            reader_.readSome(reading_);
        }
#else
        while (reader_.readSome(reading_) == RecordReader::Read::some) {
        }
#endif
        std::size_t records = 0;
        Record record;
        while (reader_.next(record)) {
            report_.apply(record);
            ++records;
        }
        return records;
    }

    std::string channel_;
    int reading_ = -1;
    int writing_ = -1;
    RecordReader reader_;
    ChildReport report_;
};

TEST_F(Channel, TellsTheStepItsTraceAndHowTheSessionEnded) {
    {
        ChildReporter child(channel_);
        child.beginStep(Location{"start-up"}, "load_vorn_client_script");
        child.hostEvent("[host]   load_vorn_client_script(host, \"bay\")");
        for (int i = 0; i < 12; ++i) {
            child.traceLine("command", "[panel]  SD " + std::to_string(i));
        }
        child.beginStep(Location{"a.script", 4}, "press\tanything");
        child.hostEvent("[host]   button panel \"1\"");
        child.traceLine("command", "[panel]  XI '1' ''");
        child.hung(2);
        child.end(1);
    }
    const ChildReport report = reportSoFar();
    ASSERT_TRUE(report.where);
    EXPECT_EQ(report.where->text(), "a.script:4");
    // What a step does is shown as a person reads it, one line.
    EXPECT_EQ(report.what, "press\\x09anything");
    // The last ten lines of the trace, across the steps.
    ASSERT_EQ(report.trace.size(), kTraceLinesReported);
    EXPECT_EQ(report.trace.front(), "[panel]  SD 4");
    EXPECT_EQ(report.trace.back(), "[panel]  XI '1' ''");
    EXPECT_EQ(report.event, "[host]   button panel \"1\"");
    EXPECT_EQ(report.hungAfter, 2);
    EXPECT_EQ(report.exitCode, 1);
}

// The last host event is the step's own: a step that has called nothing
// into the panel has none.
TEST_F(Channel, TellsTheHostEventOfTheStepOnly) {
    ChildReporter child(channel_);
    child.beginStep(Location{"a.script", 1}, "pick 5");
    child.hostEvent("[host]   button panel \"1\" id \"Sources\" command \"index=5\"");
    child.beginStep(Location{"a.script", 2}, "tick 10");
    EXPECT_FALSE(reportSoFar().event);
    child.hostEvent("[host]   timer 1 ticks at 250 ms");
    EXPECT_EQ(reportSoFar().event, "[host]   timer 1 ticks at 250 ms");
}

TEST_F(Channel, KeepsTheExpectationsCountedAcrossSteps) {
    {
        ChildReporter child(channel_);
        child.beginStep(Location{"a.script", 1}, "pick 5");
        child.expectations(1, "1 expectation checked, met", {});
        child.expectations(3, "3 expectations checked: 1 met, 2 failed (lines 3, 4)",
                           {"a.script:3", "a b.script:4"});
        child.beginStep(Location{"a.script", 5}, "press x");
    }
    const ChildReport report = reportSoFar();
    ASSERT_TRUE(report.expectations);
    EXPECT_EQ(report.expectations->checked, 3u);
    EXPECT_EQ(report.expectations->summary, "3 expectations checked: 1 met, 2 failed (lines 3, 4)");
    EXPECT_EQ(report.expectations->failedAt, (Texts{"a.script:3", "a b.script:4"}));
    EXPECT_EQ(report.where->text(), "a.script:5");
}

// The summary of a session that ends early counts as one that ends as it
// should: each violation in the trace, through the step it ended in, and
// the violations expected and commands unread as last told.
TEST_F(Channel, CountsTheContractAcrossSteps) {
    {
        ChildReporter child(channel_);
        child.beginStep(Location{"a.script", 1}, "press x");
        child.traceLine("violation", "!! violation: the panel released a reply twice");
        child.traceLine("note", "-- violation");
        child.contract(1, 2);
        child.beginStep(Location{"a.script", 2}, "press y");
        child.contract(2, 0);
        child.traceLine("violation", "!! violation: the panel wrote into a reply");
    }
    const ChildReport report = reportSoFar();
    EXPECT_EQ(report.contract.violations, 2u);
    EXPECT_EQ(report.contract.expected, 2u);
    EXPECT_EQ(report.contract.unread, 0u);
}

TEST_F(Channel, CarriesACheckItsReplayAndMemchecksEventExactly) {
    const std::string odd = "tab\there, line\nend\r, back\\slash \\t";
    {
        ChildReporter child(channel_);
        child.check("buttons", "fail", odd);
        child.detail("  and: " + odd);
        child.event(18446744073709551615ull);
        child.replayThrough("all");
        child.replayFolder("D:\\Panel Host\tbay");
        child.scriptLine(1, "button 1 \"\" \"\"");
        child.scriptLine(std::nullopt, odd);
        child.scriptLine(18446744073709551615ull, "quit");
        child.progress(7);
        child.memcheckError(3);
        child.memcheckError(5);
        child.end(1);
    }
    const ChildReport report = reportSoFar();
    ASSERT_TRUE(report.check);
    EXPECT_EQ(report.check->name, "buttons");
    EXPECT_EQ(report.check->result, "fail");
    EXPECT_EQ(report.check->reason, odd);
    EXPECT_EQ(report.check->details, Texts{"  and: " + odd});
    EXPECT_EQ(report.eventNumber, 18446744073709551615ull);
    EXPECT_EQ(report.replayThrough, "all");
    EXPECT_EQ(report.replayFolder, "D:\\Panel Host\tbay");
    // The lines whole and in order, and where each event's line ends.
    const std::string first = "button 1 \"\" \"\"\n";
    EXPECT_EQ(report.scriptLines.text, first + odd + "\nquit\n");
    ASSERT_EQ(report.scriptLines.events.size(), 2u);
    EXPECT_EQ(report.scriptLines.events[0].event, 1u);
    EXPECT_EQ(report.scriptLines.events[0].end, first.size());
    EXPECT_EQ(report.scriptLines.events[1].event, 18446744073709551615ull);
    EXPECT_EQ(report.scriptLines.events[1].end, report.scriptLines.text.size());
    EXPECT_FALSE(report.scriptLines.cut);
    EXPECT_EQ(report.progress, 7u);
    // The first error memcheck counted is the one told.
    EXPECT_EQ(report.memcheckError, 3u);
    EXPECT_FALSE(report.where);
}

// The folder of a check's replay is its first panel's; a line that is no
// event carries none.
TEST_F(Channel, KeepsTheFirstPanelsFolderAndLinesWithoutAnEvent) {
    {
        ChildReporter child(channel_);
        child.replayFolder("bay");
        child.scriptLine(std::nullopt, "odd-replies 7");
        child.replayFolder("");
    }
    const ChildReport report = reportSoFar();
    EXPECT_EQ(report.replayFolder, "bay");
    EXPECT_EQ(report.scriptLines.text, "odd-replies 7\n");
    EXPECT_TRUE(report.scriptLines.events.empty());
}

// The lines are kept as far as a script that run reads may hold them; what
// comes after is not kept.
TEST(ScriptLinesKept, AsFarAsRunReadsAScript) {
    ScriptLines lines;
    const std::string line(kMostLineBytes / 2, 'x');
    std::uint64_t event = 0;
    while (!lines.cut) {
        lines.add(ScriptLine{++event, line});
    }
    EXPECT_LT(lines.text.size(), kMostFileBytes);
    EXPECT_EQ(lines.events.size(), event - 1);
    EXPECT_EQ(lines.events.back().end, lines.text.size());
    lines.add(ScriptLine{std::nullopt, "quit"});
    EXPECT_EQ(lines.text.size(), lines.events.back().end);
}

// A step is under way from its beginning to its idle; the record's text
// comes in the pieces the recorder flushed, and the parent has it whole.
TEST_F(Channel, TellsWhetherAStepIsUnderWayAndTheRecordSoFar) {
    ChildReporter child(channel_);
    EXPECT_FALSE(reportSoFar().inStep);
    child.beginStep(Location{"prompt", 1}, "press x");
    EXPECT_TRUE(reportSoFar().inStep);
    child.recordText("# a record\n");
    child.recordText("press x\texpect-end\n");
    child.idle();
    const ChildReport report = reportSoFar();
    EXPECT_FALSE(report.inStep);
    EXPECT_EQ(report.recordText, "# a record\npress x\texpect-end\n");
}

// Held records go out before each call into the panel, when the panel
// hangs and as the child ends; a trace line alone waits.
TEST_F(Channel, HoldsRecordsUntilTheNextCallIntoThePanel) {
    ChildReporter child(channel_, RecordWriter::Flushing::whenAsked);
    struct Step {
        const char* what;
        void (*write)(ChildReporter&);
        std::size_t recordsOut;  // since the step before
    };
    const Step steps[] = {
        {"a step begins",
         [](ChildReporter& c) {
             c.beginStep(Location{"a", 1}, "pick 5");
         },
         0},
        {"a trace line", [](ChildReporter& c) { c.traceLine("note", "-- x"); }, 0},
        {"a call into the panel", [](ChildReporter& c) { c.hostEvent("[host]   pick"); }, 3},
        {"a command", [](ChildReporter& c) { c.traceLine("command", "[panel]  RN 12 0 5"); }, 0},
        {"the expectations", [](ChildReporter& c) { c.expectations(1, "1 checked", {}); }, 0},
        {"a hang", [](ChildReporter& c) { c.hung(3); }, 3},
        {"the end", [](ChildReporter& c) { c.end(0); }, 1},
    };
    for (const Step& step : steps) {
        step.write(child);
        EXPECT_EQ(readSoFar(), step.recordsOut) << step.what;
    }
}

// As the child dies, the records held are written whole, then the event it
// was in.
TEST_F(Channel, TellsTheEventAChildDiedInAfterWhatItHeld) {
    for (const bool held : {false, true}) {
        ChildReporter child(channel_, held ? RecordWriter::Flushing::whenAsked
                                           : RecordWriter::Flushing::eachRecord);
        child.replayThrough("3");
        child.enterEvent(4);
        ChildReporter::reportDeath();
        const ChildReport report = reportSoFar();
        EXPECT_EQ(report.replayThrough, "3") << held;
        EXPECT_EQ(report.eventNumber, 4u) << held;
        report_ = ChildReport();
    }
}

// A record of a tag the reader does not know, or with fields that do not fit
// its tag, is passed over; one without its line end waits for the rest.
TEST(Records, PassOverWhatTheyDoNotKnowAndWaitForTheRest) {
    struct Case {
        const char* line;
        bool read;
    };
    const Case cases[] = {
        {"", false},
        {"nothing", false},
        {"future\tx", false},
        {"step\tpage", false},
        {"step\ta.script\t3\tpick 5", true},
        {"view\t{}", false},
        {"outline\t1\tSources", false},
        {"outline\t1\tSources\tlist", true},
        {"outline", true},
        {"ready\tmore", false},
        {"page-event\tpress 1 x", true},
        {"script-line\t\todd-replies 5", true},
        {"script-line\t4", false},
        {"end\t0", true},
    };
    for (const Case& known : cases) {
        Record record;
        EXPECT_EQ(readRecord(known.line, record), known.read) << known.line;
    }
    RecordReader reader;
    const std::string text = "replay-folder\tbay\nfuture\tx\nend\t0";
    reader.add(text.data(), text.size());
    ChildReport report;
    Record record;
    while (reader.next(record)) {
        report.apply(record);
    }
    EXPECT_EQ(report.replayFolder, "bay");
    EXPECT_FALSE(report.exitCode);
    reader.add("\n", 1);
    ASSERT_TRUE(reader.next(record));
    report.apply(record);
    EXPECT_EQ(report.exitCode, 0);
}

}  // namespace
}  // namespace vorn::panelhost
