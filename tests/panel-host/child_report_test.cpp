// What a child process tells its parent: each record as the child writes it
// and as the parent reads it back, texts exactly, whatever they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process/child_report.h"
#include "process/temporary_file.h"
#include "test_cases.h"

namespace vorn::panelhost {
namespace {

using test::Texts;

TEST(ChildReports, TellTheStepItsTraceAndHowTheSessionEnded) {
    const TemporaryFile file;
    // An empty path means that no temporary file could be made, so the test stops before anything
    // is written.
    ASSERT_FALSE(file.path().empty());
    {
        // The inner block ends the reporter's life before the file is read back.
        ChildReporter child(file.path());
        child.beginStep(Location{"start-up"}, "load_vorn_client_script");
        child.traceLine("[host]   load_vorn_client_script(host, \"bay\")");
        for (int i = 0; i < 12; ++i) {
            child.traceLine("[panel]  SD " + std::to_string(i));
        }
        // The tab is there on purpose: tabs also divide the fields of a record, so it must not
        // split this text.
        child.beginStep(Location{"a.script", 4}, "press\tanything");
        child.traceLine("[host]   button panel \"1\"");
        child.traceLine("[panel]  XI '1' ''");
        child.hung(2);
        child.end(1);
    }
    const ChildReport report = readChildReport(file.path());
    ASSERT_TRUE(report.where);
    EXPECT_EQ(report.where->text(), "a.script:4");
    // What a step does is shown as a person reads it, one line.
    EXPECT_EQ(report.what, "press\\x09anything");
    // The lines before the step, then its own, the last ten of them.
    ASSERT_EQ(report.trace.size(), kTraceLinesReported);
    // Fifteen lines were traced: the load line, SD 0 to SD 11, and two for the second step. The
    // last ten therefore begin at SD 4.
    EXPECT_EQ(report.trace.front(), "[panel]  SD 4");
    EXPECT_EQ(report.trace.back(), "[panel]  XI '1' ''");
    // The event is the step's "[host]" line, even though a "[panel]" line was traced after it.
    EXPECT_EQ(report.event, "[host]   button panel \"1\"");
    EXPECT_EQ(report.hungAfter, 2);
    EXPECT_EQ(report.exitCode, 1);
}

// The expectations counted so far outlast the steps after them, each of
// which starts the file afresh.
TEST(ChildReports, KeepTheExpectationsCountedAcrossSteps) {
    const TemporaryFile file;
    ASSERT_FALSE(file.path().empty());
    {
        ChildReporter child(file.path());
        child.beginStep(Location{"a.script", 1}, "pick 5");
        child.expectations(1, "1 expectation checked, met", {});
        // Each call gives the totals so far, not an addition: after 1 and then 3 the report must
        // say 3, not 4. The space in "a b.script:4" must not split that entry in two.
        child.expectations(3, "3 expectations checked: 1 met, 2 failed (lines 3, 4)",
                           {"a.script:3", "a b.script:4"});
        child.beginStep(Location{"a.script", 5}, "press x");
    }
    const ChildReport report = readChildReport(file.path());
    ASSERT_TRUE(report.expectations);
    EXPECT_EQ(report.expectations->checked, 3u);
    EXPECT_EQ(report.expectations->summary, "3 expectations checked: 1 met, 2 failed (lines 3, 4)");
    EXPECT_EQ(report.expectations->failedAt, (Texts{"a.script:3", "a b.script:4"}));
    // The place, unlike the expectations, is that of the newest step.
    EXPECT_EQ(report.where->text(), "a.script:5");
}

TEST(ChildReports, CarryACheckAndItsReplayExactly) {
    const TemporaryFile file;
    ASSERT_FALSE(file.path().empty());
    // Holds a real tab, line feed and carriage return as well as a backslash followed by the
    // letter t, so an escape that confused the two forms would change the text.
    const std::string odd = "tab\there, line\nend\r, back\\slash \\t";
    {
        ChildReporter child(file.path());
        child.check("buttons", "fail", odd);
        child.detail("  and: " + odd);
        // The largest unsigned 64-bit number, which a signed or narrower reading would not bring
        // back.
        child.event(18446744073709551615ull);
        child.replayThrough("all");
        child.replay("/tmp/a b.script", "panel-host run x.so --script '/tmp/a b.script'",
                     {"button 1 \"\" \"\"", odd});
        child.end(1);
    }
    const ChildReport report = readChildReport(file.path());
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
    // No step was begun, so the place stays absent and is not reported as an empty one.
    EXPECT_FALSE(report.where);
}

// The dying child's event number must be readable both from a file that holds nothing yet and from
// one that already has a record.
TEST(ChildReports, TellTheEventAChildDiedInWhateverItWroteBefore) {
    for (const bool wroteBefore : {false, true}) {
        const TemporaryFile file;
        ASSERT_FALSE(file.path().empty());
        {
            ChildReporter child(file.path());
            if (wroteBefore) {
                child.replayThrough("3");
            }
            child.eventAsItDies(4);
        }
        EXPECT_EQ(readChildReport(file.path()).eventNumber, 4u) << wroteBefore;
    }
}

// The unknown "future" record is skipped and the one before it still counts. The final "end" has
// no line feed, so it is taken as cut short: the exit code stays absent and is not read as 0,
// which would look like a normal end.
TEST(ChildReports, LeaveOutARecordCutShortAndOneOfNoKnownTag) {
    const ChildReport report =
        readChildReportText("no-replay\tthe file cannot be written\nfuture\tx\nend\t0");
    ASSERT_TRUE(report.replay);
    EXPECT_EQ(report.replay->error, "the file cannot be written");
    EXPECT_FALSE(report.exitCode);
}

}  // namespace
}  // namespace vorn::panelhost
