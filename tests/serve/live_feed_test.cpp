// What the host's thread and the serving threads share: a bounded queue of
// events, oldest first, refused once a stop is asked for; the latest trace
// lines for a page that opens later; the host and the panel in one state;
// and waits that end when the host stops.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include "serve/live_feed.h"

namespace vorn::panelhost {
namespace {

HostEvent tick(std::int32_t ms) {
    return event::Tick{ms};
}

TEST(LiveFeed, QueuesEventsOldestFirstUpToItsLimit) {
    LiveFeed feed;
    int wakes = 0;
    feed.setWaker([&wakes] { ++wakes; });
    EXPECT_EQ(feed.queue(tick(1)), LiveFeed::Queued::gone);  // no panel yet
    feed.publish("{}", {}, true);
    for (std::size_t i = 0; i < LiveFeed::kQueueLimit; ++i) {
        ASSERT_EQ(feed.queue(tick(static_cast<std::int32_t>(i))), LiveFeed::Queued::queued);
    }
    EXPECT_EQ(wakes, static_cast<int>(LiveFeed::kQueueLimit));
    EXPECT_EQ(feed.queue(tick(-1)), LiveFeed::Queued::full);
    for (std::size_t i = 0; i < LiveFeed::kQueueLimit; ++i) {
        const std::optional<HostEvent> next = feed.takeEvent();
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(std::get<event::Tick>(*next).ms, static_cast<std::int64_t>(i));
    }
    EXPECT_FALSE(feed.takeEvent().has_value());
    feed.publish("{}", {}, false);  // the panel is gone
    EXPECT_EQ(feed.queue(tick(1)), LiveFeed::Queued::gone);
}

TEST(LiveFeed, AStopWakesTheHostAndRefusesMoreEvents) {
    LiveFeed feed;
    feed.publish("{}", {}, true);
    int wakes = 0;
    feed.setWaker([&wakes] { ++wakes; });
    std::thread stopper([&feed] { feed.requestStop(); });
    stopper.join();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(feed.stopsRequested(), 1);
    EXPECT_EQ(feed.queue(tick(1)), LiveFeed::Queued::gone);
    feed.requestStop();
    EXPECT_EQ(feed.stopsRequested(), 2);
}

TEST(LiveFeed, GivesTheHostAndThePanelInOneState) {
    LiveFeed feed;
    feed.publish("{\"alive\":true}", {}, true);
    const LiveFeed::Update first = feed.waitForUpdate(0, 0, std::chrono::seconds(0));
    feed.publishHost("{\"state\":\"stopping\"}");
    EXPECT_EQ(feed.view(), "{\"host\":{\"state\":\"stopping\"},\"panel\":{\"alive\":true}}");
    const LiveFeed::Update next =
        feed.waitForUpdate(first.nextLine, first.viewVersion, std::chrono::seconds(0));
    EXPECT_EQ(next.view, feed.view());  // a change of the host is a new state too
}

TEST(LiveFeed, GivesAPageTheLinesItHasNotSeenAndCountsThoseNoLongerKept) {
    LiveFeed feed;
    const std::size_t written = LiveFeed::kBacklogLimit + 3;
    for (std::size_t i = 0; i < written; ++i) {
        feed.addLine(TraceKind::command, "[panel]  line " + std::to_string(i));
    }
    feed.publish("{\"v\":1}", {}, true);
    const LiveFeed::Update first = feed.waitForUpdate(0, 0, std::chrono::seconds(0));
    EXPECT_EQ(first.skipped, 3u);
    ASSERT_EQ(first.lines.size(), LiveFeed::kBacklogLimit);
    EXPECT_EQ(first.lines.front().number, 3u);
    EXPECT_EQ(first.lines.front().text, "[panel]  line 3");
    EXPECT_EQ(first.nextLine, written);
    EXPECT_EQ(first.view, std::optional<std::string>("{\"host\":{},\"panel\":{\"v\":1}}"));

    feed.addLine(TraceKind::violation, "!! violation: x");
    const LiveFeed::Update next =
        feed.waitForUpdate(first.nextLine, first.viewVersion, std::chrono::seconds(0));
    EXPECT_EQ(next.skipped, 0u);
    ASSERT_EQ(next.lines.size(), 1u);
    EXPECT_EQ(next.lines[0].kind, TraceKind::violation);
    EXPECT_FALSE(next.view.has_value());  // unchanged
}

TEST(LiveFeed, ClosingEndsAPagesWait) {
    LiveFeed feed;
    std::thread closer([&feed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        feed.close();
    });
    // Were the wait not ended by close(), it would last an hour.
    const LiveFeed::Update update = feed.waitForUpdate(0, 0, std::chrono::hours(1));
    closer.join();
    EXPECT_TRUE(update.closed);
}

}  // namespace
}  // namespace vorn::panelhost
