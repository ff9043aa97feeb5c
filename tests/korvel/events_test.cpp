// Korvel's handling of picks, toggles, revertives, timers and parent queries,
// through the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvel_bay.h"
#include "test_cases.h"

namespace vorn::test {
namespace {

using test::operator<<;

// Drives the built panel as its host does: replies are scripted on host, start() gives the hosted
// panel, events go into it, and the commands it sends are mostly compared as whole lists, so an
// extra, missing or reordered one fails. Replies that differ from the usual ones are set before
// start(). takeCommands() also empties the list, which lets a test check step by step, while
// commands() leaves it as it is. A pick looks up its entry, routes the video and audio sides, and
// starts a timer that later clears the selection.
TEST_F(KorvelBay, ASourcePickRoutesShowsTheRevertivesAndDeselects) {
    HostedPanel& hosted = start();

    hosted.button("1", "Sources", "index=5");
    ASSERT_EQ(host.calls().size(), 5u);
    EXPECT_EQ(host.calls()[1].code, RELEASE);  // the RN reply, handed back at once
    EXPECT_EQ(host.calls()[1].text, "7,9");
    EXPECT_EQ(host.takeCommands(),
              (Texts{"RN 12 0 5", "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0", "ET 1 250"}));

    hosted.revertive(13, 40, "SRC 7");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'text=SRC 7' '1' 'video_source'"});
    hosted.revertive(14, 41, "SRC 9");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'text=SRC 9' '1' 'audio_source'"});

    hosted.timer(1);
    EXPECT_EQ(host.takeCommands(), (Texts{"ET 1", "TP 'select=-1' '1' 'Sources'"}));
}

struct SilentPick {
    const char* name;
    const char* panel;
    const char* id;
    const char* command;
};

// Each case starts a new panel, so no earlier pick or toggle affects it.
class PicksThatSendNothing : public KorvelBay, public ::testing::WithParamInterface<SilentPick> {};

TEST_P(PicksThatSendNothing, SendNothingAtAll) {
    HostedPanel& hosted = start();
    hosted.button(GetParam().panel, GetParam().id, GetParam().command);
    // An empty list rules out the RN lookup and the timer as well as the routes: the pick has to
    // be dropped before anything is asked of the host.
    EXPECT_EQ(host.commands(), Texts{});
}

// The pick that does work is panel 1, Sources, index=5. The first five rows each change one part
// of it, so each shows that this part alone is enough to stop the pick.
INSTANTIATE_TEST_SUITE_P(
    Table, PicksThatSendNothing,
    ::testing::Values(SilentPick{"entry 0", "1", "Sources", "index=0"},
                      SilentPick{"a negative entry", "1", "Sources", "index=-3"},
                      SilentPick{"no entry", "1", "Sources", "index"},
                      SilentPick{"another command of Sources", "1", "Sources", "select=5"},
                      SilentPick{"Sources on another panel", "2", "Sources", "index=5"},
                      SilentPick{"a toggle on another panel", "2", "WFM_Mon", ""},
                      SilentPick{"an unknown control", "1", "Mystery", "index=5"},
                      SilentPick{"ActionAll, as group handling stays off", "1", "ActionAll",
                                 "alarm=ack"},
                      SilentPick{"AckAll", "1", "AckAll", ""},
                      SilentPick{"an empty id", "1", "", ""}));

struct EntryCase {
    const char* name;
    Reply entry;  // entry 5 of name table 0
    // Complete and in order: the lookup, the video route, the audio route, then the timer.
    Texts sent;
};

class SourceEntries : public KorvelBay, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SourceEntries, RouteTheSidesThatAreThereAndAlwaysStartTheTimer) {
    // Replaces the usual reply "7,9" for this one lookup; the destinations 40 and 41 stay as they
    // are.
    host.reply("RN 12 0 5", GetParam().entry);
    HostedPanel& hosted = start();
    hosted.button("1", "Sources", "index=5");
    EXPECT_EQ(host.commands(), GetParam().sent);
}

// A side is left out when it reads as zero, which covers both "-" and "0". The check is for zero
// and not for a positive number, so "-2,-3" still gives two routes, with sources -2 and -3.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceEntries,
    ::testing::Values(EntryCase{"video only", "7,-", {"RN 12 0 5", "RC 13 7 40 ',' 0", "ET 1 250"}},
                      EntryCase{"audio only", "-,9", {"RN 12 0 5", "RC 14 9 41 ',' 0", "ET 1 250"}},
                      EntryCase{"neither side", "-,-", {"RN 12 0 5", "ET 1 250"}},
                      EntryCase{"zero sides", "0,0", {"RN 12 0 5", "ET 1 250"}},
                      EntryCase{
                          "negative sides are routed as given",
                          "-2,-3",
                          {"RN 12 0 5", "RC 13 -2 40 ',' 0", "RC 14 -3 41 ',' 0", "ET 1 250"}}));

// Whether a panel text other than "1" counts as panel 1, and what number an
// entry text that is not plain decimal names, are the string library's
// choices: the pick goes ahead exactly when the library says so.
struct LibraryPick {
    const char* panel;
    const char* value;
};

// GoogleTest finds this by the argument's namespace and uses it to describe a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const LibraryPick& c, std::ostream* os) {
    *os << "panel " << c.panel << ", index=" << c.value;
}

class PicksTheLibraryReads : public KorvelBay, public ::testing::WithParamInterface<LibraryPick> {};

TEST_P(PicksTheLibraryReads, GoAheadWhenTheLibraryReadsPanelOneAndAnEntry) {
    // Answers a lookup of any entry in name table 0, because the number that the library makes of
    // the text is not fixed here. A reply for entry 5 alone would miss the others.
    host.replyWith([](const std::string& command) -> Reply {
        return command.rfind("RN 12 0 ", 0) == 0 ? Reply("7,9") : Reply("ok");
    });
    HostedPanel& hosted = start();
    hosted.button(GetParam().panel, "Sources", std::string("index=") + GetParam().value);
    // The same conversion is applied to the text here as a vorn_string, so the expectation follows
    // the library linked into the test instead of fixed numbers.
    const int entry = vorn_string(GetParam().value);
    Texts expected;
    // Both conditions have to hold, or the list stays empty. If the text "05" reads as 5, the
    // expected lookup is "RN 12 0 5", since the number and not the text goes into the command.
    if (vorn_string(GetParam().panel) == 1 && entry > 0) {
        expected = {"RN 12 0 " + std::to_string(entry), "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0",
                    "ET 1 250"};
    }
    EXPECT_EQ(host.commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PicksTheLibraryReads,
                         ::testing::Values(LibraryPick{"01", "5"}, LibraryPick{" 1", "5"},
                                           LibraryPick{"1x", "5"}, LibraryPick{"+1", "5"},
                                           LibraryPick{"", "5"}, LibraryPick{"1", "five"},
                                           LibraryPick{"1", "5x"}, LibraryPick{"1", " 5"},
                                           LibraryPick{"1", "+5"}, LibraryPick{"1", "05"}));

// How an entry with no comma, with more than one, or with sides that are no
// numbers divides is the string library's choice: the routes follow the
// sides it gives.
class EntriesTheLibraryDivides : public KorvelBay, public ::testing::WithParamInterface<Reply> {};

TEST_P(EntriesTheLibraryDivides, RouteTheSidesTheLibraryGivesAndStartTheTimer) {
    host.reply("RN 12 0 5", GetParam());
    HostedPanel& hosted = start();
    hosted.button("1", "Sources", "index=5");
    // The expected sides come from dividing the same reply with the library, so odd entries such
    // as "1,2,3" need no fixed answer in the table.
    const Sides sides = sidesByLibrary(GetParam());
    Texts expected{"RN 12 0 5"};
    if (sides.video != 0) {
        expected.push_back("RC 13 " + std::to_string(sides.video) + " 40 ',' 0");
    }
    if (sides.audio != 0) {
        expected.push_back("RC 14 " + std::to_string(sides.audio) + " 41 ',' 0");
    }
    // Outside both conditions: the timer is expected even when neither side gives a route.
    expected.push_back("ET 1 250");
    EXPECT_EQ(host.commands(), expected);
}

// std::nullopt is no reply at all, while Reply("") is a reply with an empty text; both have to get
// through the division.
INSTANTIATE_TEST_SUITE_P(Table, EntriesTheLibraryDivides,
                         ::testing::Values(std::nullopt, Reply(""), Reply("7"), Reply("x,y"),
                                           Reply("1,2,3"), Reply("7,")));

TEST_F(KorvelBay, NoReplyToAPickStillHandsBackTheNullReply) {
    host.reply("RN 12 0 5", std::nullopt);
    HostedPanel& hosted = start();
    hosted.button("1", "Sources", "index=5");
    // A fatal check, because the next lines index the second call.
    ASSERT_GE(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[1].code, RELEASE);
    // The release is made even with nothing to release, and it passes a null pointer, not an empty
    // string.
    EXPECT_TRUE(host.calls()[1].nullText);
}

// One panel lives through the whole test, so every step depends on the toggles before it. Both
// sides begin enabled: the first press turns video off and shows the black tally, and the next
// press of the same control turns it on again with the red one.
TEST_F(KorvelBay, TogglesFlipTheirTallyAndDecideWhatPicksRoute) {
    HostedPanel& hosted = start();
    hosted.button("1", "WFM_Mon", "press");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'"});
    hosted.button("1", "Sources", "index=5");
    // Only the audio route is left. The lookup and the timer do not depend on the toggles.
    EXPECT_EQ(host.takeCommands(), (Texts{"RN 12 0 5", "RC 14 9 41 ',' 0", "ET 1 250"}));

    // An empty command toggles just as "press" did above: the control's id decides, not the
    // command's text.
    hosted.button("1", "Audio_Mon", "");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'statesheet=ZQ_Tally_Black' '1' 'AudioEnable'"});
    hosted.button("1", "Sources", "index=5");
    // With both sides off the entry is still looked up and the timer still started, though nothing
    // is routed.
    EXPECT_EQ(host.takeCommands(), (Texts{"RN 12 0 5", "ET 1 250"}));

    hosted.button("1", "WFM_Mon", "");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'"});
    hosted.button("1", "Sources", "index=5");
    EXPECT_EQ(host.takeCommands(), (Texts{"RN 12 0 5", "RC 13 7 40 ',' 0", "ET 1 250"}));

    hosted.button("1", "Audio_Mon", "");
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'statesheet=ZQ_Tally_Red' '1' 'AudioEnable'"});
}

struct RevertiveCase {
    const char* name;
    const char* audioRouterReply;  // the audio router's device number
    const char* destinations;      // entry 361 of name table 1
    // The device and destination that the revertive reports; they are matched as a pair.
    int device;
    int index;
    Texts sent;
};

class Revertives : public KorvelBay, public ::testing::WithParamInterface<RevertiveCase> {};

TEST_P(Revertives, ShowOnlyWhatTheRoutersReportForThisBay) {
    // Both replies are set before start() because the panel asks for them there. A lookup made
    // when the revertive arrives would appear in the compared commands.
    host.reply("SD 'CAR Audio Router'", GetParam().audioRouterReply);
    host.reply("RN 12 1 361", GetParam().destinations);
    HostedPanel& hosted = start();
    // The quotes in the text test its escaping: it goes into a single-quoted argument, so 'A' has
    // to arrive as `A`.
    hosted.revertive(GetParam().device, GetParam().index, "SRC 'A'");
    EXPECT_EQ(host.commands(), GetParam().sent);
}

// A match needs device and destination together: 13 with 41 shows nothing while audio is on device
// 14, but shows the audio source once audio is on 13 too. In the last row the video and audio
// pairs are both 13 and 40; the video one is taken and only one command is sent.
INSTANTIATE_TEST_SUITE_P(
    Table, Revertives,
    ::testing::Values(
        RevertiveCase{"video", "14", "40,41", 13, 40, {"TP 'text=SRC `A`' '1' 'video_source'"}},
        RevertiveCase{"audio", "14", "40,41", 14, 41, {"TP 'text=SRC `A`' '1' 'audio_source'"}},
        RevertiveCase{"another device", "14", "40,41", 15, 40, {}},
        RevertiveCase{"another destination", "14", "40,41", 13, 39, {}},
        RevertiveCase{"the SDI router at the audio destination", "14", "40,41", 13, 41, {}},
        RevertiveCase{"the audio router at the video destination", "14", "40,41", 14, 40, {}},
        RevertiveCase{"one device, audio destination",
                      "13",
                      "40,41",
                      13,
                      41,
                      {"TP 'text=SRC `A`' '1' 'audio_source'"}},
        RevertiveCase{"one device and one destination show video only",
                      "13",
                      "40,40",
                      13,
                      40,
                      {"TP 'text=SRC `A`' '1' 'video_source'"}}));

TEST_F(KorvelBay, ARevertiveTextIsShownWholeOrEmpty) {
    HostedPanel& hosted = start();
    // An empty text is still sent, which clears the label instead of leaving the previous source
    // on show.
    hosted.revertive(13, 40, "");
    // Double quotes and the equals sign pass unchanged; they do not end the single-quoted
    // argument.
    hosted.revertive(14, 41, "CAM 1 = \"wide\"");
    EXPECT_EQ(host.commands(), (Texts{"TP 'text=' '1' 'video_source'",
                                      "TP 'text=CAM 1 = \"wide\"' '1' 'audio_source'"}));
}

TEST_F(KorvelBay, TimersStopAndOnlyTheDeselectTimerClearsTheSelection) {
    HostedPanel& hosted = start();
    hosted.timer(1);  // with no pick before it
    EXPECT_EQ(host.takeCommands(), (Texts{"ET 1", "TP 'select=-1' '1' 'Sources'"}));
    // Any timer that fires is stopped under its own number, even 0 or a negative one, but only
    // timer 1 goes on to clear the selection.
    hosted.timer(7);
    EXPECT_EQ(host.takeCommands(), Texts{"ET 7"});
    hosted.timer(0);
    EXPECT_EQ(host.takeCommands(), Texts{"ET 0"});
    hosted.timer(-2);
    EXPECT_EQ(host.takeCommands(), Texts{"ET -2"});
}

TEST_F(KorvelBay, ASecondPickWhileTheTimerRunsStartsItAgain) {
    HostedPanel& hosted = start();
    hosted.button("1", "Sources", "index=5");
    hosted.button("1", "Sources", "index=5");
    hosted.timer(1);
    const Texts commands = host.commands();
    // Whole strings are compared, so the "ET 1" that stops the timer is not counted among the two
    // starts.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ET 1 250"), 2);
    EXPECT_EQ(commands.back(), "TP 'select=-1' '1' 'Sources'");
}

struct QueryCase {
    const char* text;
    // Empty when the panel gives a null answer, which differs from an answer with no text.
    std::optional<std::string> answer;
};

// Streaming a null const char* is undefined, and one of the cases holds one.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << (c.text ? c.text : "(null)");
}

class ParentQueries : public KorvelBay, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ParentQueries, AnswerOnlyTheEventsQuery) {
    HostedPanel& hosted = start();
    EXPECT_EQ(hosted.query(GetParam().text), GetParam().answer);
    EXPECT_EQ(host.commands(), Texts{});
}

// The name may be followed by "=x" or ".a.b" and still gets the same answer, but its case matters:
// "_EVENTS" gets none. The last two rows are an empty text and a null pointer.
INSTANTIATE_TEST_SUITE_P(
    Table, ParentQueries,
    ::testing::Values(QueryCase{"_events", "notify=*"}, QueryCase{"_events=x", "notify=*"},
                      QueryCase{"_events.a.b", "notify=*"}, QueryCase{"_commands", std::nullopt},
                      QueryCase{"return=all", std::nullopt},
                      QueryCase{"return=other", std::nullopt}, QueryCase{"return", std::nullopt},
                      QueryCase{"_EVENTS", std::nullopt}, QueryCase{"anything", std::nullopt},
                      QueryCase{"", std::nullopt}, QueryCase{nullptr, std::nullopt}));

TEST_F(KorvelBay, EventsSixAndSevenAndUnknownReasonsDoNothing) {
    HostedPanel& hosted = start();
    int raw = 0;
    // The braces turn the two constants into int, since the list's element type can be deduced
    // only if all its elements have one type. The other values lie on both sides of the known
    // reasons.
    for (int reason : {int{EVENT_6}, int{EVENT_7}, 0, 8, -1, 1000}) {
        EXPECT_EQ(hosted.callback(&raw, reason), nullptr) << reason;
    }
    EXPECT_EQ(host.commands(), Texts{});
}

}  // namespace
}  // namespace vorn::test
