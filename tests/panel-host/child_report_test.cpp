// What a child process tells its parent: each record as the child writes it
// on its channel and as the parent applies it to its report, texts exactly,
// whatever they hold; records held until the child writes them, and those
// it writes as it dies.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST_F(Channel, CarriesACheckItsReplayAndMemchecksEventExactly) {
    const std::string odd = "tab\there, line\nend\r, back\\slash \\t";
    {
        ChildReporter child(channel_);
        child.check("buttons", "fail", odd);
        child.detail("  and: " + odd);
        child.event(18446744073709551615ull);
        child.replayThrough("all");
        child.replay(WrittenReplay{"/tmp/a b.script",
                                   "panel-host run x.so --script '/tmp/a b.script'",
                                   {"button 1 \"\" \"\"", odd},
                                   ""});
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
    ASSERT_TRUE(report.replay);
    EXPECT_EQ(report.replay->path, "/tmp/a b.script");
    EXPECT_EQ(report.replay->command, "panel-host run x.so --script '/tmp/a b.script'");
    EXPECT_EQ(report.replay->lastLines, (Texts{"button 1 \"\" \"\"", odd}));
    EXPECT_EQ(report.replay->error, "");
    EXPECT_EQ(report.progress, 7u);
    // The first error memcheck counted is the one told.
    EXPECT_EQ(report.memcheckError, 3u);
    EXPECT_FALSE(report.where);
}

TEST_F(Channel, CarriesWhyThereIsNoReplay) {
    ChildReporter(channel_).replay(WrittenReplay{"", "", {}, "cannot write x.script"});
    const ChildReport report = reportSoFar();
    ASSERT_TRUE(report.replay);
    EXPECT_EQ(report.replay->error, "cannot write x.script");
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
        {"end\t0", true},
    };
    for (const Case& known : cases) {
        Record record;
        EXPECT_EQ(readRecord(known.line, record), known.read) << known.line;
    }
    RecordReader reader;
    const std::string text = "no-replay\tthe file cannot be written\nfuture\tx\nend\t0";
    reader.add(text.data(), text.size());
    ChildReport report;
    Record record;
    while (reader.next(record)) {
        report.apply(record);
    }
    ASSERT_TRUE(report.replay);
    EXPECT_EQ(report.replay->error, "the file cannot be written");
    EXPECT_FALSE(report.exitCode);
    reader.add("\n", 1);
    ASSERT_TRUE(reader.next(record));
    report.apply(record);
    EXPECT_EQ(report.exitCode, 0);
}

}  // namespace
}  // namespace vorn::panelhost
