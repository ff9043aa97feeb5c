// Host memory lent to a panel: what the panel may do with a block, and how
// a write, a late read or a run past the end is found in each mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "kit/host_memory.h"
#include "kit/host_records.h"
#include "kit/memory_fault.h"
#include "kit/reply_ledger.h"
#include "memory_checker.h"
#include "test_cases.h"

namespace vorn::kit {
namespace {

using test::operator<<;

// What a panel does with a reply it was given, inside the call; what the
// hand-back found, if it hands it back.
struct TouchCase {
    const char* name;
    std::function<std::string(ReplyLedger& ledger, const char* reply)> touch;
    const char* guardedFinding;  // a part of it; null: nothing is found
    const char* checkedFinding;  // the same in checked memory
};

volatile char sink;

// Guarded memory, where a touch of it is not an error of the memory checker
// the test runs under.
bool guardedTouchesTested() {
    return HostMemory::guardingAvailable() && !test::underMemoryChecker();
}

class Touches : public ::testing::TestWithParam<TouchCase> {
  protected:
    // The finding of one call in which the panel gets a reply to "RN 1 0 1"
    // and touches it, in `mode`; the ledger's and the fault's together.
    std::string findingIn(MemoryMode mode) {
        HostMemory memory(mode);
        ReplyLedger ledger(ReplyLedger::kBacklog, &memory);
        std::string finding;
        auto call = [&] {
            const char* reply = ledger.handOut("RN 1 0 1", "7,9");
            finding = GetParam().touch(ledger, reply);
        };
        if (!catchingFaults(call, finding)) {
            ledger.settle(true);
            return finding;
        }
        for (const std::string& violation : ledger.settle()) {
            finding += violation;
        }
        return finding;
    }
};

TEST_P(Touches, AreFoundInGuardedMemoryAtOnceAndInCheckedMemoryWhenRetired) {
    for (const MemoryMode mode : {MemoryMode::guarded, MemoryMode::checked}) {
        if (mode == MemoryMode::guarded && !guardedTouchesTested()) {
            continue;
        }
        const char* expected =
            mode == MemoryMode::guarded ? GetParam().guardedFinding : GetParam().checkedFinding;
        const std::string finding = findingIn(mode);
        if (expected == nullptr) {
            EXPECT_EQ(finding, "") << (mode == MemoryMode::guarded ? "guarded" : "checked");
        } else {
            EXPECT_NE(finding.find(expected), std::string::npos)
                << (mode == MemoryMode::guarded ? "guarded: " : "checked: ") << finding;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Touches,
    ::testing::Values(
        TouchCase{"read and handed back",
                  [](ReplyLedger& ledger, const char* reply) {
                      sink = reply[2];
                      return ledger.handBack(reply).changed;
                  },
                  nullptr, nullptr},
        TouchCase{"written into while held",
                  [](ReplyLedger& ledger, const char* reply) {
                      const_cast<char*>(reply)[1] = ';';
                      return ledger.handBack(reply).changed;
                  },
                  "the panel wrote into the reply to \"RN 1 0 1\" (byte 1 of 4) while it held it",
                  "the panel wrote into the reply to \"RN 1 0 1\" (byte 1 of 4)"},
        TouchCase{"written past its end",
                  [](ReplyLedger&, const char* reply) {
                      const_cast<char*>(reply)[4] = 'x';
                      return std::string();
                  },
                  "the panel wrote 1 byte past the end of the reply to \"RN 1 0 1\" (4 bytes)",
                  "the panel wrote 1 byte past the end of the reply to \"RN 1 0 1\" (4 bytes)"},
        TouchCase{"read after its hand-back",
                  [](ReplyLedger& ledger, const char* reply) {
                      const std::string changed = ledger.handBack(reply).changed;
                      sink = reply[0];
                      return changed;
                  },
                  "the panel read the reply to \"RN 1 0 1\" (byte 0 of 4) after it had handed it "
                  "back",
                  nullptr}));

TEST(GuardedMemory, AReplyIsGoneAfterTheCallThatGotIt) {
    if (!guardedTouchesTested()) {
        GTEST_SKIP() << "no guarded memory here, or a memory checker that reports its faults";
    }
    HostMemory memory(MemoryMode::guarded);
    ReplyLedger ledger(ReplyLedger::kBacklog, &memory);
    const char* kept = ledger.handOut("PS '1' 'x'", "");
    ledger.settle();
    std::string finding;
    auto late = [&] { sink = kept[0]; };
    EXPECT_FALSE(catchingFaults(late, finding));
    EXPECT_EQ(finding,
              "the panel read the reply to \"PS '1' 'x'\" (byte 0 of 1) after the call it was "
              "given for had ended");
}

// A button record and its texts, read through the record as a panel reads
// them, and a write into one part named by that part.
TEST(LentRecords, ReadAsTheBoundaryLaysThemOutAndNameThePartWrittenInto) {
    const MemoryMode safest = guardedTouchesTested() ? MemoryMode::guarded : MemoryMode::checked;
    for (const MemoryMode mode : {safest, MemoryMode::checked}) {
        HostMemory memory(mode);
        LentBlock button = lendButton(memory, "1", "Sources", "index.a=5");
        const auto* record = static_cast<const ButtonRecord*>(button.data());
        EXPECT_STREQ(record->panel, "1");
        EXPECT_STREQ(record->id, "Sources");
        EXPECT_STREQ(record->parsedCommand->command, "index");
        EXPECT_STREQ(record->parsedCommand->value, "5");
        EXPECT_STREQ(record->parsedCommand->parts[0], "a");
        EXPECT_STREQ(record->parsedCommand->parts[1], "");
        std::string finding;
        auto write = [&] { const_cast<char*>(record->id)[0] = 's'; };
        if (catchingFaults(write, finding)) {
            finding = button.retire();
        }
        EXPECT_NE(finding.find("the panel wrote into the button record"), std::string::npos)
            << finding;
        EXPECT_NE(finding.find(", in its control id)"), std::string::npos) << finding;

        LentBlock revertive = lendRevertive(memory, 13, 40, "VT 1");
        const auto* inline_ = static_cast<const RevertiveRecord*>(revertive.data());
        EXPECT_EQ(inline_->device, 13);
        EXPECT_EQ(inline_->index, 40);
        EXPECT_STREQ(inline_->text, "VT 1");
        EXPECT_EQ(revertive.retire(), "");
    }
}

TEST(CheckedMemory, FindsNothingWhenThePanelOnlyReads) {
    HostMemory memory(MemoryMode::checked);
    LentBlock text = lendText(memory, "_events", "the parent-query text");
    EXPECT_STREQ(static_cast<const char*>(text.data()), "_events");
    EXPECT_EQ(text.retire(), "");
}

}  // namespace
}  // namespace vorn::kit
