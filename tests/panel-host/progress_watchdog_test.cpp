// The watch on the panel in a child: only the panel's time counts, the time
// inside a call into it that makes no progress, never the host's own work
// between its calls, however long; where all of it is the panel's (its
// library's constructors, as it loads), all of it counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/panel_call.h"
#include "process/progress_watchdog.h"
#include "time_limits.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {
namespace {

using std::chrono::milliseconds;

// A panel whose every call takes `busy`, and returns.
class SlowPanel : public vorn_client_callback {
  public:
    explicit SlowPanel(milliseconds busy) : busy_(busy) {}
    char* callback(void*, int) override {
        std::this_thread::sleep_for(busy_);
        return nullptr;
    }

  private:
    milliseconds busy_;
};

// A watchdog of one second that counts its hangs instead of ending the
// process.
class Watched : public ::testing::Test {
  protected:
    ProgressWatchdog watchdog_{1, [this] { ++hangs_; }};
    std::atomic<int> hangs_{0};
    // Longer than the limit, with room for a slow build.
    const milliseconds pastTheLimit_ = milliseconds(1000) + test::scaled(milliseconds(600));
};

TEST_F(Watched, CountsNoneOfTheHostsOwnWork) {
    const ProgressWatchdog::Armed armed(watchdog_, ProgressWatchdog::Counting::panelCalls);
    // The host reads a facility, builds a view: no call into the panel.
    std::this_thread::sleep_for(pastTheLimit_);
    EXPECT_EQ(hangs_, 0);
}

TEST_F(Watched, FindsACallThatMakesNoProgressPastTheLimit) {
    const ProgressWatchdog::Armed armed(watchdog_, ProgressWatchdog::Counting::panelCalls);
    SlowPanel panel(pastTheLimit_);
    char* result = nullptr;
    kit::callBack(panel, nullptr, 0, result);
    EXPECT_GT(hangs_, 0);
}

TEST_F(Watched, CountsEverythingWhereThePanelsCodeRunsThroughout) {
    const ProgressWatchdog::Armed armed(watchdog_, ProgressWatchdog::Counting::everything);
    std::this_thread::sleep_for(pastTheLimit_);
    EXPECT_GT(hangs_, 0);
}

// Calls that each end within the limit are progress, however long they
// take together.
TEST_F(Watched, NeverFindsASlowPanelThatReturns) {
    const ProgressWatchdog::Armed armed(watchdog_, ProgressWatchdog::Counting::panelCalls);
    SlowPanel panel(milliseconds(300));
    const auto until = std::chrono::steady_clock::now() + pastTheLimit_;
    while (std::chrono::steady_clock::now() < until) {
        char* result = nullptr;
        kit::callBack(panel, nullptr, 0, result);
    }
    EXPECT_EQ(hangs_, 0);
}

}  // namespace
}  // namespace vorn::panelhost
