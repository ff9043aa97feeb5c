// The soak: one Korvel panel, built once, through a long run of seeded
// random events of every reason, with random host replies (none, empty,
// long, odd). A small model of the panel says what each event must send; the
// host checks every hand-back; and at each checkpoint, with every answer
// block handed back, the program holds exactly as many blocks as at the
// first: nothing the panel or the host allocates piles up.
//
// VORN_SOAK_EVENTS sets the number of events (1,000,000 by default) and
// VORN_SOAK_SEED the seed (random by default); the seed is printed, so a
// failed run can be repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "car_bay.h"
#include "counting_allocator.h"
#include "korvel_bay.h"
#include "test_cases.h"
#include "test_host.h"

namespace vorn::test {
namespace {

// An unset or empty variable gives the fallback; a text that does not start with a number reads as
// 0.
std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Each step draws one event, works out from the model what the panel must send, delivers the event
// and compares. Events, texts and host replies all draw from random_, so adding, removing or
// reordering a draw changes what a given seed replays.
class Soak {
  public:
    explicit Soak(std::uint64_t seed) : random_(seed) {
        for (const car_bay::Answer& answer : car_bay::kStartUpAnswers) {
            host_.reply(answer.command, answer.reply);
        }
        host_.replyWith([this](const std::string& command) -> Reply {
            // Only this reply decides later commands, so pick prepares it beforehand and knows the
            // numbers in it. The other replies may be anything.
            if (command.compare(0, 8, "RN 12 0 ") == 0) {
                return nameReply_;
            }
            return anyReply();
        });
    }

    void run(std::uint64_t events, std::uint64_t checkpointEvery) {
        panel_ = korvelLibrary().factory()(&host_, "bay");
        ASSERT_NE(panel_, nullptr);
        host_.settle();
        // Drops what the panel sent at start-up, so that the first step compares only its own
        // commands.
        host_.takeCommands();
        for (std::uint64_t i = 1; i <= events; ++i) {
            step();
            ASSERT_TRUE(host_.violations().empty())
                << "event " << i << ": " << host_.violations().front();
            // A fatal assertion inside step leaves only step, so the run has to look for failures
            // itself and stop at the first bad event.
            if (::testing::Test::HasFailure()) {
                std::printf("soak: first failure at event %llu\n",
                            static_cast<unsigned long long>(i));
                return;
            }
            // The last event gets a checkpoint even off the interval: 25 events at every 10 check
            // at 10, 20 and 25.
            if (i % checkpointEvery == 0 || i == events) {
                checkpoint(i);
            }
        }
        // The last checkpoint has handed back every held answer, so none outlives the panel.
        // Deleting it must itself send the three closing commands below, in that order.
        delete panel_;
        host_.settle();
        EXPECT_EQ(host_.takeCommands(), (Texts{"RU 13", "RU 14", "AS"}));
        EXPECT_TRUE(host_.violations().empty());
    }

    void report(std::uint64_t seed, std::uint64_t events) const {
        std::printf(
            "soak: seed %llu, %llu events, %llu commands checked, %llu answer blocks; "
            "%llu checkpoints, %zu live blocks at each, live bytes %zu to %zu\n",
            static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events),
            static_cast<unsigned long long>(commandsChecked_),
            static_cast<unsigned long long>(answers_),
            static_cast<unsigned long long>(checkpoints_), baselineBlocks_, leastBytes_,
            mostBytes_);
    }

  private:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

    std::string anyText() {
        static const char kAlphabet[] = "abcXYZ019 '`%=.,-_";
        // Of 20 draws, 14 give 0 to 12 characters, 5 give 13 to 60 and one gives 61 to 460, so
        // short texts prevail but long ones keep coming.
        const std::uint32_t kind = below(20);
        const std::size_t length = kind < 14   ? below(13)
                                   : kind < 19 ? 13 + below(48)
                                               : 61 + below(400);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            // The - 1 leaves out the alphabet's closing zero. The other branch gives 1 to 255,
            // never 0, because a zero byte would cut the text short wherever it is passed as a C
            // string.
            text += chance(90) ? kAlphabet[below(sizeof kAlphabet - 1)]
                               : static_cast<char>(1 + below(255));
        }
        return text;
    }

    // A reply to a command whose reply the panel ignores or only tests.
    Reply anyReply() {
        switch (below(4)) {
            case 0:
                // No reply at all, as distinct from the empty reply of the next case.
                return std::nullopt;
            case 1:
                return std::string();
            case 2:
                return std::string("ok");
            default:
                return anyText();
        }
    }

    // One side of a crosspoint pair: its text and the number it means.
    std::pair<std::string, int> anySide() {
        // Spaces around a number are allowed, but a stray letter makes the whole text 0. So does a
        // value beyond int: 2147483648 reads as 0, while 2147483647 is kept.
        static const std::pair<const char*, int> kSides[] = {
            {"-", 0},   {"", 0},    {"0", 0},   {"007", 7},        {" 12 ", 12},
            {"abc", 0}, {"12a", 0}, {"-3", -3}, {"2147483648", 0}, {"2147483647", 2147483647}};
        if (chance(50)) {
            // The range includes 0, which pick takes as no source to route.
            const int number = static_cast<int>(below(200));
            return {std::to_string(number), number};
        }
        const auto& side = kSides[below(sizeof kSides / sizeof kSides[0])];
        return {side.first, side.second};
    }

    void step() {
        Texts expected;
        std::optional<std::string> answer;
        char* result = nullptr;
        // The weights out of 20: picks 4, other buttons 2, revertives 4, timers 2, queries 3,
        // releases 2, EVENT_6 or EVENT_7 1, and unknown reasons 2. The last two groups leave
        // expected and answer empty, so the panel must send nothing and return null.
        switch (below(20)) {
            case 0:
            case 1:
            case 2:
            case 3:
                result = pick(expected);
                break;
            case 4:
            case 5:
                result = toggleOrOtherButton(expected);
                break;
            case 6:
            case 7:
            case 8:
            case 9:
                result = revertive(expected);
                break;
            case 10:
            case 11:
                result = timer(expected);
                break;
            case 12:
            case 13:
            case 14:
                result = query(answer);
                break;
            case 15:
            case 16:
                result = release();
                break;
            case 17:
                // The data pointer is a random number, so a panel that read through it for these
                // reasons would most likely crash.
                result = panel_->callback(
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(random_())),
                    chance(50) ? EVENT_6 : EVENT_7);
                break;
            default: {
                static const int kReasons[] = {0, 8, -1, 9, 100, -2147483647 - 1, 2147483647};
                // Setting bit 3 keeps a random reason from landing on 0 to 7: a draw of 3 becomes
                // 11.
                const int reason = chance(50) ? kReasons[below(sizeof kReasons / sizeof(int))]
                                              : static_cast<int>(random_() | 8u);
                result = panel_->callback(
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(random_())), reason);
                break;
            }
        }
        host_.settle();
        const Texts sent = host_.takeCommands();
        // Compares the whole list, so a missing, extra or misplaced command fails as well as a
        // wrong one.
        EXPECT_EQ(sent, expected);
        commandsChecked_ += sent.size();
        if (answer) {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(std::string(result), *answer);
            ++answers_;
            // An answer block stays owed until it goes back with RELEASE_TEXT. Up to 16 are kept,
            // so that blocks also come back late and several are out at once; the rest go back
            // immediately.
            if (held_.size() < 16 && chance(50)) {
                held_.push_back(result);
            } else {
                panel_->callback(result, RELEASE_TEXT);
            }
        } else {
            EXPECT_EQ(result, nullptr);
        }
    }

    // Prepares the host's reply, predicts the commands and then presses the button. With entry 5,
    // reply "007,12" and both sides enabled, it expects RN 12 0 5, RC 13 7 40 ',' 0, RC 14 12 41
    // ',' 0 and ET 1 250.
    char* pick(Texts& expected) {
        // The entry number as the control reports it, and what it reads as.
        static const std::pair<const char*, int> kOddEntries[] = {
            {"0", 0},  {"-3", -3}, {"abc", 0}, {"", 0},
            {" 5", 5}, {"+5", 5},  {"5a", 0},  {"2147483648", 0}};
        std::string entry;
        int n = 0;
        if (chance(80)) {
            n = 1 + static_cast<int>(below(30));
            entry = std::to_string(n);
        } else {
            const auto& odd = kOddEntries[below(sizeof kOddEntries / sizeof kOddEntries[0])];
            entry = odd.first;
            n = odd.second;
        }
        // Now and then a pick that Korvel ignores.
        static const char* const kOtherPanels[] = {"2", "01", " 1", "", "1 "};
        const bool otherPanel = chance(10);
        // Drawn only when the panel is right, so an ignored pick is wrong in one way at a time and
        // each check is tested alone.
        const bool otherCommand = !otherPanel && chance(10);
        const std::string panel = otherPanel ? kOtherPanels[below(5)] : "1";
        const std::string command = (otherCommand ? "select=" : "index=") + entry;

        int video = 0;
        int audio = 0;
        // One time in ten there is no reply; both numbers then stay 0, and only the RN and ET
        // commands are expected.
        nameReply_ = std::nullopt;
        if (!chance(10)) {
            const auto left = anySide();
            const auto right = anySide();
            switch (below(10)) {
                case 0:  // no comma: the whole entry is the video side
                    nameReply_ = left.first;
                    video = left.second;
                    break;
                case 1: {  // no number at all, and no comma
                    // The leading x keeps the text from reading as a number, and commas go because
                    // what follows one would count as the audio side: "x4,7" becomes "x47", which
                    // means 0 for both.
                    std::string junk = "x" + anyText();
                    junk.erase(std::remove(junk.begin(), junk.end(), ','), junk.end());
                    nameReply_ = junk;
                    break;
                }
                default:
                    nameReply_ = left.first + "," + right.first;
                    video = left.second;
                    audio = right.second;
                    break;
            }
        }
        // Entries that read as 0 or less must send nothing, not even the name request.
        if (!otherPanel && !otherCommand && n > 0) {
            expected.push_back("RN 12 0 " + std::to_string(n));
            // Only 0 means no source; a side of -3 is still expected to be routed.
            if (videoEnabled_ && video != 0) {
                expected.push_back("RC 13 " + std::to_string(video) + " 40 ',' 0");
            }
            if (audioEnabled_ && audio != 0) {
                expected.push_back("RC 14 " + std::to_string(audio) + " 41 ',' 0");
            }
            // Expected after every accepted pick, even when neither side was routed.
            expected.emplace_back("ET 1 250");
        }
        ButtonEventRecord event(panel, "Sources", command);
        char* result = panel_->callback(event.record(), BUTTON);
        nameReply_.reset();  // so that no text of the test's own is held between events
        return result;
    }

    char* toggleOrOtherButton(Texts& expected) {
        // Near misses in case or with a trailing space: ids must match exactly, so these presses
        // send nothing.
        static const char* const kOtherIds[] = {"ActionAll", "AckAll",    "sources",
                                                "WFM_Mon ",  "Audio_mon", ""};
        const bool onPanel = !chance(10);
        std::string id;
        const std::uint32_t which = below(10);
        if (which < 4) {
            id = "WFM_Mon";
            if (onPanel) {
                // The model flips before the text is built, so the command shows the new state.
                // Both flags start true, so the first press expects ZQ_Tally_Black. From then on
                // pick leaves out the video route until the next flip.
                videoEnabled_ = !videoEnabled_;
                expected.push_back(std::string("TP 'statesheet=") +
                                   (videoEnabled_ ? "ZQ_Tally_Red" : "ZQ_Tally_Black") +
                                   "' '1' 'VideoEnable'");
            }
        } else if (which < 8) {
            id = "Audio_Mon";
            if (onPanel) {
                audioEnabled_ = !audioEnabled_;
                expected.push_back(std::string("TP 'statesheet=") +
                                   (audioEnabled_ ? "ZQ_Tally_Red" : "ZQ_Tally_Black") +
                                   "' '1' 'AudioEnable'");
            }
        } else {
            id = kOtherIds[below(sizeof kOtherIds / sizeof kOtherIds[0])];
        }
        ButtonEventRecord event(onPanel ? "1" : "2", id, anyText());
        return panel_->callback(event.record(), BUTTON);
    }

    char* revertive(Texts& expected) {
        static const int kDevices[] = {car_bay::kSdiRouter, car_bay::kAudioRouter,
                                       car_bay::kPackageXpts, 0, -1};
        static const int kIndexes[] = {car_bay::kVideoDestination, car_bay::kAudioDestination, 0,
                                       361};
        const int device = chance(90) ? kDevices[below(5)] : static_cast<int>(random_());
        const int index = chance(90) ? kIndexes[below(4)] : static_cast<int>(random_());
        const std::string text = anyText();
        std::string shown;
        // The text stands between single quotes in the TP command, so a quote inside it has to
        // arrive as a backtick: it's becomes it`s.
        for (const char c : text) {
            shown += c == '\'' ? '`' : c;
        }
        // Device and index must match as a pair; the right device with a wrong index expects
        // nothing.
        if (device == car_bay::kSdiRouter && index == car_bay::kVideoDestination) {
            expected.push_back("TP 'text=" + shown + "' '1' 'video_source'");
        } else if (device == car_bay::kAudioRouter && index == car_bay::kAudioDestination) {
            expected.push_back("TP 'text=" + shown + "' '1' 'audio_source'");
        }
        RevertiveEventRecord record(device, index, text);
        return panel_->callback(record.data(), REVERTIVE);
    }

    char* timer(Texts& expected) {
        // The 1 stands twice to make it more frequent: it is the timer that pick expects the panel
        // to name in ET 1 250.
        static const int kTimers[] = {1, 1, 2, 7, 0, -1};
        const int id = chance(90) ? kTimers[below(6)] : static_cast<int>(random_());
        // Expected for any id, known or not; only id 1 adds the select command.
        expected.push_back("ET " + std::to_string(id));
        if (id == 1) {
            expected.emplace_back("TP 'select=-1' '1' 'Sources'");
        }
        return panel_->callback(kit::timerData(id), TIMER);
    }

    char* query(std::optional<std::string>& answer) {
        static const char* const kQueries[] = {
            "_events",  "_events.a.b", "_events=x", "_commands", "return=all",
            "return=x", "return",      "",          "_EVENTS"};
        std::string text = chance(80) ? kQueries[below(9)] : anyText();
        // Only the part before the first dot or equals sign decides, so "_events.a.b" and
        // "_events=x" are answered but "_EVENTS" is not. With neither sign present, the whole text
        // is the head.
        const std::string head = text.substr(0, text.find_first_of(".="));
        if (head == "_events") {
            answer = "notify=*";
        }
        // Null stands in only for an empty text, which expects no answer either way, so the model
        // needs no case of its own for it.
        return panel_->callback(chance(5) && text.empty() ? nullptr : &text[0], PARENT_QUERY);
    }

    char* release() {
        // With nothing held, a null block is handed back instead, which must send nothing and
        // return null.
        if (held_.empty()) {
            return panel_->callback(nullptr, RELEASE_TEXT);
        }
        const std::size_t k = below(static_cast<std::uint32_t>(held_.size()));
        char* block = held_[k];
        // Taken off the list as it goes back, so a block is never returned twice. The random
        // position makes the order of return differ from the order of the answers.
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(k));
        return panel_->callback(block, RELEASE_TEXT);
    }

    void checkpoint(std::uint64_t event) {
        // Held answers would make the count depend on chance, so they all go back before anything
        // is measured.
        for (char* block : held_) {
            panel_->callback(block, RELEASE_TEXT);
        }
        held_.clear();
        host_.settle();
        const std::size_t blocks = allocation::liveBlocks();
        const std::size_t bytes = allocation::liveBytes();
        // The first checkpoint sets the baseline after a full interval, when buffers that are kept
        // for reuse have had time to appear. Later ones must match it exactly.
        if (checkpoints_++ == 0) {
            baselineBlocks_ = blocks;
            leastBytes_ = mostBytes_ = bytes;
        }
        EXPECT_EQ(blocks, baselineBlocks_) << "memory grew by event " << event;
        // Bytes are only reported: a kept buffer may grow without adding a block, so their total
        // can move with no leak.
        leastBytes_ = bytes < leastBytes_ ? bytes : leastBytes_;
        mostBytes_ = bytes > mostBytes_ ? bytes : mostBytes_;
    }

    std::mt19937_64 random_;
    TestHost host_;
    // Created and deleted by run; host_ has to outlive it, since the panel is built with a pointer
    // to the host.
    vorn_client_callback* panel_ = nullptr;
    Reply nameReply_;
    bool videoEnabled_ = true;
    bool audioEnabled_ = true;
    std::vector<char*> held_;
    std::uint64_t commandsChecked_ = 0;
    std::uint64_t answers_ = 0;
    std::uint64_t checkpoints_ = 0;
    std::size_t baselineBlocks_ = 0;
    std::size_t leastBytes_ = 0;
    std::size_t mostBytes_ = 0;
};

TEST(Soak, OnePanelThroughEveryKindOfEvent) {
    const std::uint64_t seed = setting("VORN_SOAK_SEED", std::random_device{}());
    const std::uint64_t events = setting("VORN_SOAK_EVENTS", 1000000);
    std::printf("soak: seed %llu, %llu events (VORN_SOAK_SEED, VORN_SOAK_EVENTS)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events));
    // Flushed so that the seed is already out if the process dies during the run.
    std::fflush(stdout);
    Soak soak(seed);
    // The default million events give 20 checkpoints, and 50,000 give 5. A run of 10,000 or fewer
    // has just one, which is its own baseline and so compares nothing.
    soak.run(events, events < 100000 ? 10000 : 50000);
    soak.report(seed, events);
}

}  // namespace
}  // namespace vorn::test
