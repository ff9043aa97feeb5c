// Korvel's start-up and teardown, through the built library.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvel_bay.h"
#include "test_cases.h"

namespace vorn::test {
namespace {

using test::operator<<;

// Each call as "code text", with "null" for a null text.
Texts callLog(const TestHost& host) {
    Texts log;
    for (const HostCall& c : host.calls()) {
        // The number tells the kinds of call apart: 0 is a command and 5 hands a reply back, so "5
        // 11" returns the answer to the SD before it.
        log.push_back(std::to_string(c.code) + " " + (c.nullText ? "null" : c.text));
    }
    return log;
}

// The panel is built here and not by start(), which would empty the log. The four lookups give
// devices 11 to 14: RN then goes to 12, and the router commands go to 13 and 14. Entry 361 answers
// "40,41", which becomes destination 40 on 13 and 41 on 14. Both routers are registered before
// either is polled. The "ok" replies to PS, TP, RR and RP must leave no line with code 5.
TEST_F(KorvelBay, StartUpSendsTheseCommandsAndHandsBackEachQueryReply) {
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), "bay");
    EXPECT_EQ(callLog(host),
              (Texts{"0 SD 'CAR Package Names'", "5 11", "0 SD 'CAR Package XPTS'", "5 12",
                     "0 SD 'CAR SDI Router'", "5 13", "0 SD 'CAR Audio Router'", "5 14",
                     "0 RN 12 1 361", "5 40,41", "0 PS '1' 'bay/Korvel.vorn_ui'",
                     "0 TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'",
                     "0 TP 'statesheet=ZQ_Tally_Red' '1' 'AudioEnable'", "0 RR 13 40 40",
                     "0 RR 14 41 41", "0 RP 13 40 40", "0 RP 14 41 41"}));
}

// start() has already emptied the log, so the exact match covers teardown alone and also shows
// that none of its "ok" replies is handed back.
TEST_F(KorvelBay, TeardownUnregistersBothRoutersThenSendsAsLast) {
    start().destroy();
    EXPECT_EQ(callLog(host), (Texts{"0 RU 13", "0 RU 14", "0 AS"}));
}

// A host that calls back into the panel from inside one of its teardown
// commands gets null, and no handler runs: the panel sends nothing more than
// its teardown.
class CallsDuringTeardown : public KorvelBay, public ::testing::WithParamInterface<const char*> {};

// The events go straight to the panel object while its destruction is under way, once for each
// run's chosen command.
TEST_P(CallsDuringTeardown, GetNullAndRunNoHandler) {
    HostedPanel& hosted = start();
    vorn_client_callback* object = hosted.object();
    const std::string during = GetParam();
    ButtonEventRecord pick("1", "Sources", "index=5");
    ButtonEventRecord toggle("1", "WFM_Mon", "");
    RevertiveEventRecord revertive(13, 40, "SRC 7");
    unsigned char raw[16] = {};
    // These are events that a live panel may act on or answer. Even "_events", which the panel
    // without a host below answers with "notify=*", must give null here.
    const std::pair<void*, int> events[] = {
        {pick.record(), BUTTON},
        {toggle.record(), BUTTON},
        {revertive.data(), REVERTIVE},
        {const_cast<char*>("_events"), PARENT_QUERY},
        {kit::timerData(1), TIMER},
        {raw, EVENT_6},
        {raw, EVENT_7},
        {nullptr, RELEASE_TEXT},
    };
    int delivered = 0;
    // Installed after start(), so the start-up queries still get the bay's own replies and this
    // handler sees teardown commands only.
    host.replyWith([&](const std::string& command) -> Reply {
        if (command == during) {
            for (const auto& [data, reason] : events) {
                EXPECT_EQ(object->callback(data, reason), nullptr) << "reason " << reason;
                ++delivered;
            }
        }
        return Reply("ok");
    });
    hosted.destroy();
    // Eight deliveries mean that the chosen command came exactly once. Without this check the test
    // would also pass if the command never came and no event was tried.
    EXPECT_EQ(delivered, 8);
    EXPECT_EQ(host.commands(), (Texts{"RU 13", "RU 14", "AS"}));
}

INSTANTIATE_TEST_SUITE_P(EachTeardownCommand, CallsDuringTeardown,
                         ::testing::Values("RU 13", "RU 14", "AS"));

struct PairCase {
    const char* name;
    Reply entry;  // entry 361 of name table 1
    // The last four start-up commands: both registrations, then both polls.
    Texts routerCommands;
};

class DestinationPairs : public KorvelBay, public ::testing::WithParamInterface<PairCase> {};

TEST_P(DestinationPairs, GiveTheRegisteredAndPolledDestinations) {
    // Must be set before the panel is built, because the entry is read during start-up.
    host.reply("RN 12 1 361", GetParam().entry);
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), "bay");
    Texts commands = host.takeCommands();
    // Start-up ends with the two RR and two RP commands, so the last four carry the destinations.
    // Stepping back from the end needs at least four commands in the list.
    EXPECT_EQ(Texts(commands.end() - 4, commands.end()), GetParam().routerCommands);
}

// A dash becomes destination 0 and does not drop the router: "-,41" still registers and polls
// device 13, with 0 as both numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, DestinationPairs,
    ::testing::Values(
        PairCase{
            "both sides", "40,41", {"RR 13 40 40", "RR 14 41 41", "RP 13 40 40", "RP 14 41 41"}},
        PairCase{"no video side", "-,41", {"RR 13 0 0", "RR 14 41 41", "RP 13 0 0", "RP 14 41 41"}},
        PairCase{"no audio side", "40,-", {"RR 13 40 40", "RR 14 0 0", "RP 13 40 40", "RP 14 0 0"}},
        PairCase{
            "a side that is a dash", "-,-", {"RR 13 0 0", "RR 14 0 0", "RP 13 0 0", "RP 14 0 0"}}));

// No reply, no comma, or sides that are no numbers: the destinations are what
// the string library makes of the entry.
class DestinationPairsTheLibraryDivides : public KorvelBay,
                                          public ::testing::WithParamInterface<Reply> {};

// Only the shape of the commands is fixed here: each side's number appears twice in its RR and
// twice in its RP. The numbers themselves follow sidesByLibrary, so a change of string library
// moves both the panel and the expectation.
TEST_P(DestinationPairsTheLibraryDivides, GiveTheDestinationsTheLibraryReads) {
    host.reply("RN 12 1 361", GetParam());
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), "bay");
    Texts commands = host.takeCommands();
    const std::string video = std::to_string(sidesByLibrary(GetParam()).video);
    const std::string audio = std::to_string(sidesByLibrary(GetParam()).audio);
    EXPECT_EQ(Texts(commands.end() - 4, commands.end()),
              (Texts{"RR 13 " + video + " " + video, "RR 14 " + audio + " " + audio,
                     "RP 13 " + video + " " + video, "RP 14 " + audio + " " + audio}));
}

INSTANTIATE_TEST_SUITE_P(Table, DestinationPairsTheLibraryDivides,
                         ::testing::Values(std::nullopt, Reply("40"), Reply("x,y"),
                                           Reply("40,41,42")));

struct FolderCase {
    const char* folder;
    // The whole PS command expected for that folder, compared character by character.
    const char* show;
};

class Folders : public KorvelBay, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(Folders, PutTheLayoutUnderThePanelFolder) {
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), GetParam().folder);
    // Four SD commands and one RN come first, which puts PS at index 5. Replies handed back are
    // not commands and do not shift it.
    EXPECT_EQ(host.commands().at(5), GetParam().show);
}

// A slash is put between folder and file name unless the folder is empty. It is added even after a
// folder that ends in one, so "bay/" gives "bay//", and backslashes stay as given.
INSTANTIATE_TEST_SUITE_P(Table, Folders,
                         ::testing::Values(FolderCase{"", "PS '1' 'Korvel.vorn_ui'"},
                                           FolderCase{"bay", "PS '1' 'bay/Korvel.vorn_ui'"},
                                           FolderCase{"bay/", "PS '1' 'bay//Korvel.vorn_ui'"},
                                           FolderCase{"C:\\bays\\CAR 2",
                                                      "PS '1' 'C:\\bays\\CAR 2/Korvel.vorn_ui'"}));

// With all four lookups unanswered, the panel carries on with device 0. The pick reads "7,9" and
// the destinations are "40,41", so source 7 goes to 40 and source 9 to 41, both on device 0.
TEST_F(KorvelBay, FailedLookupsLeaveEveryDeviceZero) {
    for (const char* instance :
         {"CAR Package Names", "CAR Package XPTS", "CAR SDI Router", "CAR Audio Router"}) {
        host.reply(std::string("SD '") + instance + "'", std::nullopt);
    }
    // Replies are matched by the whole command text, so the name tables have to be answered under
    // device 0 here.
    host.reply("RN 0 1 361", "40,41");
    host.reply("RN 0 0 3", "7,9");
    HostedPanel& hosted = start();
    hosted.button("1", "Sources", "index=3");
    hosted.destroy();
    EXPECT_EQ(host.commands(), (Texts{"RN 0 0 3", "RC 0 7 40 ',' 0", "RC 0 9 41 ',' 0", "ET 1 250",
                                      "RU 0", "RU 0", "AS"}));
}

// Only one of the two routers fails, so the other must keep its own device. Indexes 8 and 10 are
// the first RR and the first RP of the twelve start-up commands.
TEST_F(KorvelBay, AFailedLookupStillRegistersPollsAndUnregistersDeviceZero) {
    host.reply("SD 'CAR SDI Router'", std::nullopt);
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), "bay");
    panel->destroy();
    const Texts commands = host.commands();
    EXPECT_EQ(commands.at(8), "RR 0 40 40");
    EXPECT_EQ(commands.at(10), "RP 0 40 40");
    EXPECT_EQ(Texts(commands.end() - 3, commands.end()), (Texts{"RU 0", "RU 14", "AS"}));
}

// The panel does not merge equal devices: each router sends its own RU, even when both lookups
// give 13.
TEST_F(KorvelBay, OneDeviceForBothRoutersIsUnregisteredTwice) {
    host.reply("SD 'CAR Audio Router'", "13");
    start().destroy();
    EXPECT_EQ(host.commands(), (Texts{"RU 13", "RU 13", "AS"}));
}

TEST_F(KorvelBay, OnlyTheFirstNumberOfALookupIsTheDevice) {
    host.reply("SD 'CAR SDI Router'", "13 99");
    panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), "bay");
    EXPECT_EQ(host.commands().at(8), "RR 13 40 40");
}

// The factory is called directly with a null host, so the test itself owns the panel and must
// delete it.
TEST(KorvelWithoutHost, IsBuiltServesEventsAndSendsNothing) {
    vorn_client_callback* panel = korvelLibrary().factory()(nullptr, "bay");
    ASSERT_NE(panel, nullptr);
    ButtonEventRecord pick("1", "Sources", "index=5");
    ButtonEventRecord toggle("1", "WFM_Mon", "");
    // Device 0 is what an unanswered lookup leaves, as the failed lookup tests above show.
    RevertiveEventRecord revertive(0, 0, "SRC");
    EXPECT_EQ(panel->callback(pick.record(), BUTTON), nullptr);
    EXPECT_EQ(panel->callback(toggle.record(), BUTTON), nullptr);
    EXPECT_EQ(panel->callback(revertive.data(), REVERTIVE), nullptr);
    EXPECT_EQ(panel->callback(kit::timerData(1), TIMER), nullptr);
    char* answer = panel->callback(const_cast<char*>("_events"), PARENT_QUERY);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "notify=*");
    // The answer goes back through the panel's own callback, so this has to come before the
    // delete.
    panel->callback(answer, RELEASE_TEXT);
    delete panel;
}

// Both panels come from one loaded library. Device 23 in the second bay shows up any mixing of
// lookups. Each panel's first toggle must send the black style sheet; a flag shared by the library
// would already have been turned by the first panel. The second is used after the first is gone,
// so one teardown must not disturb the other.
TEST(KorvelFactory, TwoPanelsAreIndependent) {
    TestHost first;
    TestHost second;
    configureBay(first);
    configureBay(second);
    second.reply("SD 'CAR SDI Router'", "23");
    HostedPanel a(first, korvelLibrary().factory(), "bay");
    HostedPanel b(second, korvelLibrary().factory(), "bay");
    first.takeCommands();
    second.takeCommands();
    a.button("1", "WFM_Mon", "");
    a.destroy();
    b.button("1", "WFM_Mon", "");
    b.destroy();
    EXPECT_EQ(first.commands(),
              (Texts{"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'", "RU 13", "RU 14", "AS"}));
    EXPECT_EQ(second.commands(),
              (Texts{"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'", "RU 23", "RU 14", "AS"}));
}

}  // namespace
}  // namespace vorn::test
