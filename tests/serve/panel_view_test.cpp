// The view a page draws: properties as the host shows them, by what the
// facility says of the statesheets and the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "host/facility.h"
#include "host/session.h"
#include "host/trace.h"
#include "serve/panel_view.h"

namespace vorn::panelhost {
namespace {

// Draws JSON from a small facility written as text and looks for fragments of it. This function
// parses the facility, the fixture gives it to a Session that has no panel and draws one view, and
// the tests search that view through expectIn. What they expect comes either from a line of the
// facility or from an argument the fixture passes to panelView. The HostView tests need no
// session: they fill the struct and compare its JSON.
Facility bay() {
    std::istringstream in(
        "name 11 0 1 \"CAM 1\"\n"
        "name 11 0 2 \"CAM 2\"\n"
        "router 13 SDI\n"
        "source 13 7 \"VT 1\"\n"
        "crosspoint 13 40 7\n"
        "control 1 Sources select=2\n"
        "control 1 lamp statesheet=ZQ_Tally_Red\n"
        "control 1 odd statesheet=Nothing_Known \"label=A b\"\n"
        "control 2 other select=1\n"
        "list 1 Sources 11 0\n"
        "statesheet ZQ_Tally_Red \"#e02020\"\n"
        "query return=lamp\n"
        "query _events\n");
    return readFacility(in, "bay.facility");
}

class PanelViewTest : public ::testing::Test {
  protected:
    // The order of these members matters: the session is built with the facility and the trace
    // above it, and the view is drawn from the session.
    Facility facility_ = bay();
    Trace trace_{stdout, stderr, TraceStyle::none};
    Session session_{nullptr, facility_, trace_};  // never started: the view of the facility
    // 1250 and true come back as "clock" and "clockRuns", and the 7 given for panel 1's Sources as
    // "picked".
    std::string view_ = panelView(
        session_, {{"lib.so", "bay.facility", "bay"}, {}, 1250, true, {{{"1", "Sources"}, 7}}});

    void expectIn(const std::string& part) const {
        EXPECT_NE(view_.find(part), std::string::npos) << part << "\nnot in\n" << view_;
    }
};

TEST_F(PanelViewTest, ShowsAStatesheetInTheColourTheFacilityNames) {
    expectIn(R"("statesheet":{"name":"ZQ_Tally_Red","colour":"#e02020"})");
    // The facility has no statesheet line for this name, so the colour is null while the name is
    // still shown.
    expectIn(R"("statesheet":{"name":"Nothing_Known","colour":null})");
    expectIn(R"("properties":[["statesheet","Nothing_Known"],["label","A b"]])");
}

TEST_F(PanelViewTest, ShowsTheListWithItsEntriesNamedAndItsSelection) {
    // "selected" is the control's own select=2, while "picked" is the 7 the fixture passed in; the
    // entries are the names given under 11 0.
    expectIn(R"("list":{"selected":"2","picked":7,"entries":[{"entry":1,"name":"CAM 1"},)"
             R"({"entry":2,"name":"CAM 2"}]})");
    // Panel 2 declares no list: its control with a select property is taken,
    // and the facility names no entries of it.
    expectIn(R"({"id":"other","declared":true,"properties":[["select","1"]],"text":null,)"
             R"("statesheet":null,"list":{"selected":"1","picked":null,"entries":[]}})");
    const PanelOutline outline = outlineOf(session_);
    EXPECT_EQ(outline.lists.count({"1", "Sources"}), 1u);
    EXPECT_EQ(outline.lists.count({"2", "other"}), 1u);
    // The lamp has neither a list line nor a select property, so it is no list.
    EXPECT_EQ(outline.lists.count({"1", "lamp"}), 0u);
    EXPECT_EQ(outline.controls.size(), 4u);
}

TEST_F(PanelViewTest, ShowsTheRoutersTheHostsClockAndTheFacilitysQueries) {
    // The crosspoint line joins destination 40 to source 7, and the source line gives that its
    // name.
    expectIn(R"("routers":[{"device":13,"label":"SDI","crosspoints":[{"destination":40,)"
             R"("source":7,"name":"VT 1"}],"registered":""}])");
    expectIn(R"("alive":false)");
    expectIn(R"("clock":1250,"clockRuns":true,"timers":[],"queries":["return=lamp","_events"],)"
             R"("violations":0,"gone":null,"summary":null)");
}

TEST(HostViewTest, SaysHowThePanelsProcessEndedWithItsEvent) {
    HostView host;
    EXPECT_EQ(hostView(host), R"({"state":"running","busy":null,"ended":null,"restart":false})");
    host.state = HostView::State::stopped;
    // The newline in the report must come out as a backslash and an n, which the raw strings below
    // spell out.
    host.ended = HostView::Ending{"crashed", "page:2: the panel crashed: signal 11", "press x",
                                  "[host]   button panel \"1\"", "page:2: ...\n  at: press x"};
    EXPECT_EQ(hostView(host),
              R"({"state":"stopped","busy":null,"ended":{"word":"crashed","text":"page:2: the )"
              R"(panel crashed: signal 11","at":"press x","event":"[host]   button panel )"
              R"(\"1\"","report":"page:2: ...\n  at: press x"},"restart":false})");
}

TEST(HostViewTest, SaysWhenAPageMayStartThePanelAgain) {
    HostView host;
    host.ended = HostView::Ending{"hung", "page:1: the panel hung", "press x", std::nullopt, ""};
    host.restart = true;
    // An ending does not change the state by itself: it stays at its default, running, until it is
    // set.
    EXPECT_NE(hostView(host).find(R"("state":"running",)"), std::string::npos);
    EXPECT_NE(hostView(host).find(R"("event":null,"report":""},"restart":true})"),
              std::string::npos);
}

}  // namespace
}  // namespace vorn::panelhost
