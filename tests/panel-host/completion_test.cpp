// Completion at the prompt, by the words the host knows.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/completion.h"
#include "test_cases.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

using test::Texts;

ControlState control(std::string panel, std::string id, Texts properties) {
    ControlState state;
    state.panel = std::move(panel);
    state.id = std::move(id);
    for (std::string& property : properties) {
        state.properties.emplace_back(std::move(property), "");
    }
    return state;
}

struct CompletionCase {
    std::string line;
    std::size_t wordStart;
    Texts candidates;
    static constexpr auto kNamedBy = &CompletionCase::line;
};

class Completions : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completions, OfTheWordBeforeTheCursor) {
    const Texts verbs = {"pick", "press", "button", "expect", "expect-end", "expect-state", "help"};
    const std::vector<ControlState> controls = {
        control("1", "WFM_Mon", {}), control("1", "VideoEnable", {"statesheet"}),
        control("1", "video_source", {"text", "colour"}), control("2", "Other", {}),
        control("1", "with space", {})};
    const FacilityWords facility{{"1", "2", "5", "10", "12"}, {"13", "14"}, {{"5", "VT 1"}}};
    const Texts unexpected = {"TP 'select=-1' '1' 'Sources'", "ET 1 250", "TP 'text=A #1' '1' 'x'",
                              "ET 1 250"};
    const Completion completion =
        completeLine(GetParam().line, verbs, controls, "1", facility, unexpected);
    EXPECT_EQ(completion.wordStart, GetParam().wordStart);
    EXPECT_EQ(completion.candidates, GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Completions,
    ::testing::Values(
        CompletionCase{
            "", 0, {"button", "expect", "expect-end", "expect-state", "help", "pick", "press"}},
        CompletionCase{"pr", 0, {"press"}},
        CompletionCase{"expect-", 0, {"expect-end", "expect-state"}},
        CompletionCase{"help exp", 5, {"expect", "expect-end", "expect-state"}},
        // press: the ids of the shown panel only, quoted where they hold a blank.
        CompletionCase{"press ", 6, {"\"with space\"", "VideoEnable", "WFM_Mon", "video_source"}},
        CompletionCase{"press  W", 7, {"WFM_Mon"}},
        CompletionCase{"press \"w", 6, {"\"with space\""}},
        // button and expect-state: a panel, its ids, then a property of the control.
        CompletionCase{"button ", 7, {"1", "2"}}, CompletionCase{"button 2 ", 9, {"Other"}},
        CompletionCase{"expect-state 1 video_source ", 28, {"colour=", "text="}},
        CompletionCase{"expect-state 1 video_source t", 28, {"text="}},
        // pick: an entry of the shown panel's list; revertive and route: a
        // router device; numbers in the order of their values.
        CompletionCase{"pick ", 5, {"1", "2", "5", "10", "12"}},
        CompletionCase{"pick 1", 5, {"1", "10", "12"}},
        CompletionCase{"revertive ", 10, {"13", "14"}}, CompletionCase{"revertive 13 ", 13, {}},
        // expect: the whole TEXT, of the commands no expectation took yet,
        // in the order sent, once each, quoted as an expect line needs.
        CompletionCase{"expect ",
                       7,
                       {"TP 'select=-1' '1' 'Sources'", "ET 1 250", "\"TP 'text=A #1' '1' 'x'\""}},
        CompletionCase{"  expect  TP 'se", 10, {"TP 'select=-1' '1' 'Sources'"}},
        CompletionCase{"expect \"TP", 7, {"\"TP 'text=A #1' '1' 'x'\""}},
        CompletionCase{"expect RU", 7, {}}, CompletionCase{"expect-end ", 11, {}},
        CompletionCase{"route ", 6, {"13", "14"}},
        // Nothing completes what takes no known word.
        CompletionCase{"tick ", 5, {}}, CompletionCase{"press WFM_Mon ", 14, {}},
        CompletionCase{"nosuch ", 7, {}}, CompletionCase{"button \"open ", 13, {}}));

// The words of a facility: the entries its name table gives the shown
// panel's list, and its routers.
TEST(FacilityWordsOf, AFacility) {
    std::istringstream in(
        "name 11 0 2 B\nname 11 0 10 J\nname 11 1 3 other\nrouter 14\nrouter 13\n"
        "list 1 Sources 11 0\n");
    const Facility facility = readFacility(in, "test.facility");
    const FacilityWords words = facilityWordsOf(facility, facility.listOn("1"));
    EXPECT_EQ(words.pickEntries, (Texts{"2", "10"}));
    EXPECT_EQ(words.entryNames, (std::map<std::string, std::string>{{"2", "B"}, {"10", "J"}}));
    EXPECT_EQ(words.routerDevices, (Texts{"13", "14"}));
    EXPECT_TRUE(facilityWordsOf(facility, facility.listOn("2")).pickEntries.empty());
}

// A list entry is completed by its number, as pick takes it, and listed
// with its name; no other word has a description.
TEST(CompletionDescriptions, NameTheListEntries) {
    const FacilityWords facility{{"5", "6"}, {"13"}, {{"5", "VT 1"}, {"6", "VT 2"}}};
    const Completion picks = completeLine("pick ", {"pick"}, {}, "1", facility);
    EXPECT_EQ(picks.candidates, (Texts{"5", "6"}));
    EXPECT_EQ(picks.descriptions,
              (std::map<std::string, std::string>{{"5", "VT 1"}, {"6", "VT 2"}}));
    EXPECT_TRUE(completeLine("revertive ", {"revertive"}, {}, "1", facility).descriptions.empty());
}

TEST(CommonStart, OfTheCandidates) {
    EXPECT_EQ(commonStart({}), "");
    EXPECT_EQ(commonStart({"expect-end", "expect-state"}), "expect-");
    EXPECT_EQ(commonStart({"press"}), "press");
}

}  // namespace
}  // namespace vorn::panelhost
