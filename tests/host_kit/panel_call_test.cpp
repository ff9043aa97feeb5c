// The host's calls into a panel: what each gives back, and what the panel
// does wrong in one (an exception, a touch of guarded host memory), which
// ends the call and not the host.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "kit/host_memory.h"
#include "kit/panel_call.h"
#include "memory_checker.h"

namespace vorn::kit {
namespace {

// What a panel throws: nothing that allocates, so that the accounting of
// the panel's blocks, which the tests of this program share, sees no block.
struct Thrown {};

// A panel whose callback returns `answer`, throws, or writes into its data.
// It lives in storage of its own, for the same reason.
class ScriptedPanel : public vorn_client_callback {
  public:
    enum class Does { answer, throwUp, writeIntoData };
    static inline Does does = Does::answer;
    static inline char answer[] = "a";

    static void operator delete(void*) {}

    char* callback(void* data, int) override {
        if (does == Does::throwUp) {
            throw Thrown{};
        }
        if (does == Does::writeIntoData) {
            static_cast<char*>(data)[0] = 'x';
        }
        return answer;
    }
};

vorn_client_callback* makePanel(PanelHost*, const char*) {
    alignas(ScriptedPanel) static unsigned char storage[sizeof(ScriptedPanel)];
    return new (storage) ScriptedPanel;
}
vorn_client_callback* throwInstead(PanelHost*, const char*) {
    throw Thrown{};
}

TEST(PanelCalls, GiveWhatThePanelReturnedWhenItReturns) {
    vorn_client_callback* panel = nullptr;
    EXPECT_TRUE(buildPanel(makePanel, nullptr, "bay", panel).returned());
    ASSERT_NE(panel, nullptr);
    ScriptedPanel::does = ScriptedPanel::Does::answer;
    char* result = nullptr;
    const PanelCallEnd end = callBack(*panel, nullptr, 3, result);
    EXPECT_TRUE(end.returned());
    EXPECT_EQ(end.problem("callback()"), "");
    EXPECT_EQ(result, ScriptedPanel::answer);
    EXPECT_TRUE(destroyPanel(panel).returned());
}

TEST(PanelCalls, EndWithAnExceptionCaughtAndNothingReturned) {
    vorn_client_callback* panel = reinterpret_cast<vorn_client_callback*>(1);
    const PanelCallEnd built = buildPanel(throwInstead, nullptr, "bay", panel);
    EXPECT_EQ(built.kind, PanelCallEnd::Kind::threw);
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(built.problem("the factory"), "an exception left the factory");

    ScriptedPanel scripted;
    ScriptedPanel::does = ScriptedPanel::Does::throwUp;
    char* result = ScriptedPanel::answer;
    const PanelCallEnd called = callBack(scripted, nullptr, 2, result);
    EXPECT_EQ(called.kind, PanelCallEnd::Kind::threw);
    EXPECT_EQ(result, nullptr);
}

TEST(PanelCalls, EndAtATouchOfGuardedMemoryWithWhatWasTouched) {
    if (!HostMemory::guardingAvailable() || test::underMemoryChecker()) {
        GTEST_SKIP() << "no guarded memory here, or a memory checker that reports its faults";
    }
    HostMemory memory(MemoryMode::guarded);
    LentBlock text = lendText(memory, "q", "the parent-query text");
    ScriptedPanel scripted;
    ScriptedPanel::does = ScriptedPanel::Does::writeIntoData;
    char* result = ScriptedPanel::answer;
    const PanelCallEnd end = callBack(scripted, text.data(), 3, result);
    EXPECT_EQ(end.kind, PanelCallEnd::Kind::faulted);
    EXPECT_EQ(result, nullptr);
    const std::string problem = end.problem("callback() with reason 3", "; no command");
    EXPECT_EQ(problem.rfind("the panel wrote into the parent-query text", 0), 0u) << problem;
    EXPECT_NE(problem.find("(in callback() with reason 3; no command)"), std::string::npos)
        << problem;
}

}  // namespace
}  // namespace vorn::kit
