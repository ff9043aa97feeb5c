// The real clock that the timers of serve and of the prompt tick on: where a
// tick has moved the session's clock ahead, the real clock carries on from
// there, for the wait until the next tick as for the time it gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/facility.h"
#include "host/host_state.h"
#include "host/real_clock.h"
#include "kit/command_reader.h"

namespace vorn::panelhost {
namespace {

void carryOut(HostState& state, const std::string& text) {
    kit::ReadError error;
    const std::optional<kit::SentCommand> command = kit::readCommand(text, error);
    ASSERT_TRUE(command) << text << ": " << error.what;
    state.carryOut(*command);
}

TEST(RealClockTest, CarriesOnFromWhereATickMovedTheSessionsClock) {
    const Facility facility;
    HostState state(facility, [](const std::string&) {});
    RealClock clock(state);
    EXPECT_EQ(clock.untilNextTick(), -1);
    carryOut(state, "ET 1 60000");
    EXPECT_GT(clock.untilNextTick(), 0);
    EXPECT_LE(clock.untilNextTick(), 60000);

    // A tick of ten minutes, and a timer started after it: it is due a
    // minute from the new time, not eleven minutes from the real clock's.
    state.setNow(600000);
    carryOut(state, "ET 1 60000");
    EXPECT_GT(clock.untilNextTick(), 0);
    EXPECT_LE(clock.untilNextTick(), 60000);
    EXPECT_GE(clock.simulatedNow(), 600000);
    EXPECT_LT(clock.simulatedNow(), 660000);
    EXPECT_LE(clock.untilNextTick(), 60000);
}

}  // namespace
}  // namespace vorn::panelhost
