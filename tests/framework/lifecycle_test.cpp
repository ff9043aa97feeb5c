// Building, owning and destroying panel objects.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/create_panel.h"

namespace vorn::test {
namespace {

TEST(Lifecycle, BaseKeepsHostAndFolderAndStartsWithAlarmGroupHandlingOff) {
    TestHost host;
    TestPanel panel(&host, "bay/");
    EXPECT_EQ(panel.hostLink(), &host);
    EXPECT_EQ(panel.folder(), "bay/");
    EXPECT_FALSE(panel.alarmGroupHandlingIsOn());
    // A null folder must read back as empty text rather than be kept as a null pointer.
    TestPanel noFolder(&host, nullptr);
    EXPECT_EQ(noFolder.folder(), "");
}

TEST(Lifecycle, DestructionSendsAsLast) {
    TestHost host;
    HostedPanel hosted(host, &createPanel<TestPanel>, "");
    // The host must have a non-null reply to give. Without one, the count of a single call below
    // would say nothing about whether a reply to the command sent on destruction is handed back.
    host.defaultReply = "ok";
    hosted.destroy();
    EXPECT_EQ(host.commands(), Texts{"AS"});
    ASSERT_EQ(host.calls().size(), 1u);  // and its reply is not handed back
    EXPECT_EQ(host.calls()[0].code, COMMAND);
    EXPECT_EQ(host.violations(), Texts{});
}

TEST(Lifecycle, WithoutAHostNothingIsEverSent) {
    vorn_client_callback* panel = createPanel<TestPanel>(nullptr, "bay");
    ASSERT_NE(panel, nullptr);
    // With no host there is no recorder to inspect, so the check here is that the call returns
    // without touching the null host.
    static_cast<TestPanel*>(panel)->stopTimer(1);
    EXPECT_EQ(panel->callback(const_cast<char*>("q"), PARENT_QUERY), nullptr);
    delete panel;  // and no "AS": there is nobody to send it to
}

TEST(Lifecycle, TwoPanelsAreIndependent) {
    TestHost firstHost;
    TestHost secondHost;
    HostedPanel first(firstHost, &createPanel<TestPanel>, "a");
    HostedPanel second(secondHost, &createPanel<TestPanel>, "b");
    // The first panel goes before the second is used, so any state shared between them would show
    // up in the second panel's log, folder or host.
    first.destroy();
    second.timer(4);
    EXPECT_EQ(static_cast<TestPanel*>(second.object())->log, Texts{"timer 4"});
    EXPECT_EQ(static_cast<TestPanel*>(second.object())->folder(), "b");
    EXPECT_EQ(firstHost.commands(), Texts{"AS"});
    EXPECT_EQ(secondHost.commands(), Texts{});
}

TEST(Lifecycle, TheFirstHostOperationIsNeverCalled) {
    TestHost host;
    {
        // The inner scope destroys the panel before the violations are read, so the check covers
        // construction, the timer call and destruction together.
        HostedPanel hosted(host, &createPanel<TestPanel>, "");
        hosted.timer(1);
    }
    EXPECT_EQ(host.violations(), Texts{});
}

// A panel whose start-up fails part-way, as one whose allocation failed would.
class FailingStartPanel : public TestPanel {
  public:
    FailingStartPanel(PanelHost* host, const char* folder) : TestPanel(host, folder) {
        // This goes out before the throw. By then the TestPanel base is complete, so unwinding
        // runs its destructor, which is why the host hears "RR 1 2 2" and then "AS" although no
        // panel is returned.
        routerRegister(1, 2, 2, false);
        throw std::bad_alloc();
    }
};

TEST(Lifecycle, FactoryGivesNullWhenStartUpFailsAndTheHostHearsAs) {
    TestHost host;
    EXPECT_EQ(createPanel<FailingStartPanel>(&host, ""), nullptr);
    // The extra parentheses keep the comma inside the braces from being taken as a macro argument
    // separator.
    EXPECT_EQ(host.commands(), (Texts{"RR 1 2 2", "AS"}));
}

}  // namespace
}  // namespace vorn::test
