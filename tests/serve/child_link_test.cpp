// What serve's parent and child tell each other while the child runs: each
// record read back as it was written, texts exactly, however the bytes
// come through the pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "process/child_report.h"
#include "serve/page_event.h"

namespace vorn::panelhost {
namespace {

// Gives each test a fresh pipe. An end set to -1 is closed or was never opened, and TearDown
// passes over it.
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
    std::vector<LiveRecord> readWhat(Write write) {
        std::vector<LiveRecord> records;
        // A pipe holds only a limited amount, so a large write would block for good if reading
        // began after it.
        std::thread reading([this, &records] {
            LiveReader reader(ends_[0]);
            while (reader.readSome()) {
                // One read may bring several records or only part of one, so all complete records
                // are taken out before the next read.
                while (std::optional<LiveRecord> record = reader.next()) {
                    records.push_back(*record);
                }
            }
        });
        // The write end must close before the join: only then does the reader meet the end of the
        // pipe and its thread finish. Until the join, records belongs to that thread.
        write(LiveWriter(ends_[1]));
        ::close(ends_[1]);
        // Keeps TearDown from closing the same number again, which may by then name another file.
        ends_[1] = -1;
        reading.join();
        return records;
    }

    int ends_[2] = {-1, -1};
};

TEST_F(LivePipe, CarriesEveryRecordAndItsTextsExactly) {
    static const char kOdd[] = "tab\there\nline\r\\x\0end\xff";
    // Built with an explicit length because the text has a zero byte inside it; the - 1 drops only
    // the closing one. Tabs and line ends matter too, as tabs separate a record's fields.
    const std::string odd(kOdd, sizeof kOdd - 1);
    PanelOutline outline;
    outline.controls = {{"1", "Sources"}, {"1", "WFM_Mon"}};
    outline.lists = {{"1", "Sources"}};
    // A view large enough to come through the pipe in pieces.
    const std::string large(200000, 'v');
    const std::vector<LiveRecord> records = readWhat([&](LiveWriter writer) {
        EXPECT_TRUE(writer.event("press", {{"panel", "1"}, {"id", odd}, {"command", ""}}));
        EXPECT_TRUE(writer.ready());
        EXPECT_TRUE(writer.busy(Location{"page", 3}, "button 1 WFM_Mon \"\""));
        EXPECT_TRUE(writer.line("command", odd));
        EXPECT_TRUE(writer.view(false, "{\"alive\":false}"));
        EXPECT_TRUE(writer.outline(outlineFields(outline)));
        EXPECT_TRUE(writer.idle());
        EXPECT_TRUE(writer.stop());
        EXPECT_TRUE(writer.view(true, large));
    });
    // Fatal, because the lines below index up to records[8].
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[0].kind, LiveRecord::Kind::event);
    EXPECT_EQ(records[0].name, "press");
    EXPECT_EQ(records[0].fields,
              (std::map<std::string, std::string>{{"panel", "1"}, {"id", odd}, {"command", ""}}));
    EXPECT_EQ(records[1].kind, LiveRecord::Kind::ready);
    EXPECT_EQ(records[2].where.text(), "page:3");
    EXPECT_EQ(records[2].text, "button 1 WFM_Mon \"\"");
    EXPECT_EQ(records[3].name, "command");
    EXPECT_EQ(records[3].text, odd);
    // A view's flag comes back as the record's name: false gives "gone", true gives "alive".
    EXPECT_EQ(records[4].name, "gone");
    EXPECT_EQ(records[4].text, "{\"alive\":false}");
    const PanelOutline back = outlineOfFields(records[5].outline);
    EXPECT_EQ(back.controls.size(), 2u);
    EXPECT_EQ(back.lists.size(), 1u);
    EXPECT_EQ(back.lists.count({"1", "Sources"}), 1u);
    EXPECT_EQ(records[6].kind, LiveRecord::Kind::idle);
    EXPECT_EQ(records[7].kind, LiveRecord::Kind::stop);
    EXPECT_EQ(records[8].name, "alive");
    EXPECT_EQ(records[8].text, large);
}

// Records with too few fields, a field name without its value or something extra after "ready"
// give no value. The last check shows that the same event form is read once its name and value are
// paired.
TEST(LiveRecords, PassOverWhatTheyDoNotKnow) {
    for (const char* line : {"", "nothing", "busy\tpage", "event\tpress\tpanel", "view\t{}",
                             "outline\t1\tSources", "ready\tmore"}) {
        EXPECT_FALSE(readLiveRecord(line).has_value()) << line;
    }
    EXPECT_TRUE(readLiveRecord("event\ttick\tms\t5").has_value());
}

}  // namespace
}  // namespace vorn::panelhost
