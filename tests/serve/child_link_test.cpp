// What serve's parent and child tell each other while the child runs, in
// the records of the one protocol: each read back as it was written, texts
// exactly, however the bytes come through the pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "process/child_report.h"
#include "process/record_channel.h"
#include "serve/page_event.h"

namespace vorn::panelhost {
namespace {

// Sends real records through a pipe. A test's writer gets the write end as decimal text, while a
// second thread reads the other end into a list, which the test then checks or feeds to a
// ChildReport. readWhat closes the write end once the writer returns, because that end of file is
// what ends the reading; so it can be used once in a test. SetUp opens a pipe for each test, and
// TearDown closes the ends still open.
class LivePipe : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::pipe(ends_), 0); }
    void TearDown() override {
        for (const int end : ends_) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    // Reads on a thread of its own what `write` writes, to the end.
    template <class Write>
    std::vector<Record> readWhat(Write write) {
        std::vector<Record> records;
        // The reading must go on while the writer writes: a pipe holds a limited amount, so a
        // large view would block the writer for good if nothing drained the other end.
        std::thread reading([this, &records] {
            RecordReader reader;
            while (reader.readSome(ends_[0]) == RecordReader::Read::some) {
                Record record;
                // One read may complete several records or none, so the whole ones are taken out
                // before the next read.
                while (reader.next(record)) {
                    records.push_back(record);
                }
            }
        });
        write(std::to_string(ends_[1]));
        ::close(ends_[1]);
        // Marks the end as closed, so that TearDown does not close a number the system may have
        // given out again.
        ends_[1] = -1;
        reading.join();
        return records;
    }

    int ends_[2] = {-1, -1};
};

TEST_F(LivePipe, CarriesEveryRecordAndItsTextsExactly) {
    // The NUL in the middle is why the length comes from sizeof, less one for the closing NUL;
    // built from the pointer alone, the text would stop before "end".
    static const char kOdd[] = "tab\there\nline\r\\x\0end\xff";
    const std::string odd(kOdd, sizeof kOdd - 1);
    PanelOutline outline;
    outline.controls = {{"1", "Sources"}, {"1", "WFM_Mon"}};
    outline.lists = {{"1", "Sources"}};
    outline.crosspoints = {{13, 14}, {{13, 40}, {14, -41}}, {{13, 7}}};
    // A view large enough to come through the pipe in pieces.
    const std::string large(200000, 'v');
    const std::vector<Record> records = readWhat([&](const std::string& channel) {
        // Both writers share one pipe end, so each record must go out as it is written for the
        // list to keep the order of the calls.
        RecordWriter parent(RecordChannel{std::stoi(channel), -1},
                            RecordWriter::Flushing::eachRecord);
        EXPECT_TRUE(parent.write(RecordTag::pageEvent, {"press 1 " + odd}));
        ChildReporter child(channel);
        EXPECT_TRUE(child.ready());
        child.beginStep(Location{"page", 3}, "button 1 WFM_Mon \"\"");
        child.hostEvent("[host]   button panel \"1\" id \"WFM_Mon\" command \"\"");
        child.traceLine("command", odd);
        EXPECT_TRUE(child.view(false, "{\"alive\":false}"));
        EXPECT_TRUE(child.outline(outlineFields(outline)));
        EXPECT_TRUE(child.idle());
        EXPECT_TRUE(parent.write(RecordTag::stop, {}));
        EXPECT_TRUE(child.view(true, large));
    });
    // Ten calls make ten records, ready() included, and the indexes below follow the order of
    // those calls. The rest would read past the list if it were shorter, hence the ASSERT.
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0].tag, RecordTag::pageEvent);
    EXPECT_EQ(records[0].fields, std::vector<std::string>{"press 1 " + odd});
    EXPECT_EQ(records[1].tag, RecordTag::ready);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"page", "3", "button 1 WFM_Mon \"\""}));
    EXPECT_EQ(records[3].tag, RecordTag::hostEvent);
    EXPECT_EQ(records[4].fields, (std::vector<std::string>{"command", odd}));
    EXPECT_EQ(records[5].fields, (std::vector<std::string>{"gone", "{\"alive\":false}"}));
    const PanelOutline back = outlineOfFields(records[6].fields);
    EXPECT_EQ(back.controls.size(), 2u);
    EXPECT_EQ(back.lists.size(), 1u);
    EXPECT_EQ(back.lists.count({"1", "Sources"}), 1u);
    EXPECT_EQ(back.crosspoints.routers, outline.crosspoints.routers);
    EXPECT_EQ(back.crosspoints.destinations, outline.crosspoints.destinations);
    EXPECT_EQ(back.crosspoints.sources, outline.crosspoints.sources);
    EXPECT_EQ(records[7].tag, RecordTag::idle);
    EXPECT_EQ(records[8].tag, RecordTag::stop);
    EXPECT_EQ(records[9].fields, (std::vector<std::string>{"alive", large}));
}

// The parent learns the step from the same records a report is made of.
TEST_F(LivePipe, MakeTheReportOfTheSteps) {
    const std::vector<Record> records = readWhat([](const std::string& channel) {
        ChildReporter child(channel);
        child.beginStep(Location{"page", 2}, "button 1 WFM_Mon \"\"");
        child.hostEvent("[host]   button panel \"1\" id \"WFM_Mon\" command \"\"");
        child.traceLine("command", "[panel]  TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'");
    });
    ChildReport report;
    for (const Record& record : records) {
        report.apply(record);
    }
    ASSERT_TRUE(report.where);
    EXPECT_EQ(report.where->text(), "page:2");
    EXPECT_EQ(report.event, "[host]   button panel \"1\" id \"WFM_Mon\" command \"\"");
    // There is one traceLine call but two lines, so the trace also takes a line from another of
    // the records.
    EXPECT_EQ(report.trace.size(), 2u);
}

}  // namespace
}  // namespace vorn::panelhost
