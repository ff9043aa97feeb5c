// Whole Korvel events through callback(), on the built panel library loaded
// by file name, beside the lowest cost of the same work: a panel written by
// hand that sends the very same texts, written on the stack with memcpy and
// std::to_chars, to the same host. The same hand-written panel with snprintf
// stands beside them for scale.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Korvel.h"
#include "bench_support.h"
#include "benchmarks.h"
#include "car_bay.h"
#include "fixed_host.h"
#include "kit/host_records.h"
#include "panel_library.h"
#include "vorn/callback_reason.h"
#include "vorn/event_records.h"

namespace vorn::bench {

namespace {

const char* const kFolder = "bay";

// The CAR bay of the tests. Every other command gets a reply that the panel
// does not read.
std::vector<FixedAnswer> bayAnswers() {
    // The entries hold pointers, not copies, so the car_bay texts have to outlive a host built
    // from them. The false at the end asks for the whole command to match and not just its start.
    std::vector<FixedAnswer> answers;
    for (const test::car_bay::Answer& answer : test::car_bay::kStartUpAnswers) {
        answers.push_back({answer.command, answer.reply, false});
    }
    answers.push_back(
        {test::car_bay::kPickAnswer.command, test::car_bay::kPickAnswer.reply, false});
    return answers;
}
// Not null, so code that reads such a reply finds a text without a number: leadingDecimal("ok")
// gives 0, and a crosspoint pair read from it is 0 and 0.
const char* const kOtherReply = "ok";

const test::PanelLibrary& korvelLibrary() {
    // Loaded on the first call and kept until the program ends, since the panels it makes run code
    // that lives in the library.
    static const test::PanelLibrary library(test::PanelLibrary::besideProgram("Korvel"));
    return library;
}

using kit::ButtonEventRecord;
using kit::RevertiveEventRecord;

// ---- The command texts of the hand-written panel, two ways. Each writes
// one text on the stack and sends it, giving the host's reply.

const char* send(PanelHost* host, const char* text) {
    return host->call(text, COMMAND);
}

// With memcpy of the fixed runs and std::to_chars of the numbers.
struct ToCharsTexts {
    // HandWrittenPanel calls these functions by name through its Texts parameter, so PrintfTexts
    // has to offer the same set with the same arguments, and a new command text belongs in both.
    // The text lives in t until the call returns; the pointer given back is the host's reply.
    static const char* lookup(PanelHost* host, const char* quotedName, std::size_t length) {
        StackText t;
        return send(host, t.put("SD ").put(quotedName, length).finish());
    }
    static const char* routerName(PanelHost* host, std::int32_t device, std::int32_t table,
                                  std::int32_t index) {
        StackText t;
        t.put("RN ").number(device).put(" ").number(table).put(" ").number(index);
        return send(host, t.finish());
    }
    static const char* panelShow(PanelHost* host, const char* folder, std::size_t length) {
        StackText t;
        return send(host, t.put("PS '1' '").put(folder, length).put("/Korvel.vorn_ui'").finish());
    }
    static const char* tally(PanelHost* host, bool red, const char* control, std::size_t length) {
        StackText t;
        t.put("TP 'statesheet=");
        // Two calls and not one with a conditional inside: put() takes the length from the array
        // type, and a conditional between arrays of different sizes gives a plain pointer, which
        // the one-argument put() does not accept.
        if (red) {
            t.put("ZQ_Tally_Red");
        } else {
            t.put("ZQ_Tally_Black");
        }
        return send(host, t.put("' '1' '").put(control, length).put("'").finish());
    }
    static const char* range(PanelHost* host, const char (&name)[4], std::int32_t device,
                             std::int32_t index) {
        StackText t;
        // The name brings its own trailing space, hence the array of four with the NUL. The index
        // is written twice: "RR " with device 3 and index 7 gives "RR 3 7 7".
        t.put(name).number(device).put(" ").number(index).put(" ").number(index);
        return send(host, t.finish());
    }
    static const char* unregister(PanelHost* host, std::int32_t device) {
        StackText t;
        return send(host, t.put("RU ").number(device).finish());
    }
    static const char* route(PanelHost* host, std::int32_t device, std::int32_t source,
                             std::int32_t destination) {
        StackText t;
        t.put("RC ").number(device).put(" ").number(source).put(" ").number(destination);
        return send(host, t.put(" ',' 0").finish());
    }
    static const char* startTimer(PanelHost* host, std::int32_t id, std::int32_t duration) {
        StackText t;
        return send(host, t.put("ET ").number(id).put(" ").number(duration).finish());
    }
    static const char* stopTimer(PanelHost* host, std::int32_t id) {
        StackText t;
        return send(host, t.put("ET ").number(id).finish());
    }
    static const char* showText(PanelHost* host, const char* text, const char* control,
                                std::size_t length) {
        StackText t;
        // The text has to leave room for the rest of the command. With a control name of 12
        // letters such as "video_source" the fixed parts, the name and the NUL take 30 of the 256
        // bytes, so the text may have up to 226 characters.
        t.put("TP 'text=").put(text, std::strlen(text));
        return send(host, t.put("' '1' '").put(control, length).put("'").finish());
    }
    static const char* deselect(PanelHost* host) {
        StackText t;
        return send(host, t.put("TP 'select=-1' '1' 'Sources'").finish());
    }
};

// With snprintf, one format per command.
struct PrintfTexts {
    // The length goes unused here, because %s stops at the NUL; the name therefore has to be
    // NUL-terminated, which the ToCharsTexts version does not need.
    static const char* lookup(PanelHost* host, const char* quotedName, std::size_t /*length*/) {
        char t[256];
        std::snprintf(t, sizeof t, "SD %s", quotedName);
        return send(host, t);
    }
    static const char* routerName(PanelHost* host, std::int32_t device, std::int32_t table,
                                  std::int32_t index) {
        char t[256];
        std::snprintf(t, sizeof t, "RN %d %d %d", device, table, index);
        return send(host, t);
    }
    static const char* panelShow(PanelHost* host, const char* folder, std::size_t /*length*/) {
        char t[256];
        std::snprintf(t, sizeof t, "PS '%s' '%s/%s'", "1", folder, "Korvel.vorn_ui");
        return send(host, t);
    }
    static const char* tally(PanelHost* host, bool red, const char* control,
                             std::size_t /*length*/) {
        char t[256];
        std::snprintf(t, sizeof t, "TP '%s=%s' '%s' '%s'", "statesheet",
                      red ? "ZQ_Tally_Red" : "ZQ_Tally_Black", "1", control);
        return send(host, t);
    }
    static const char* range(PanelHost* host, const char (&name)[4], std::int32_t device,
                             std::int32_t index) {
        char t[256];
        std::snprintf(t, sizeof t, "%s%d %d %d", name, device, index, index);
        return send(host, t);
    }
    static const char* unregister(PanelHost* host, std::int32_t device) {
        char t[256];
        std::snprintf(t, sizeof t, "RU %d", device);
        return send(host, t);
    }
    static const char* route(PanelHost* host, std::int32_t device, std::int32_t source,
                             std::int32_t destination) {
        char t[256];
        std::snprintf(t, sizeof t, "RC %d %d %d ',%s' %d", device, source, destination, "", 0);
        return send(host, t);
    }
    static const char* startTimer(PanelHost* host, std::int32_t id, std::int32_t duration) {
        char t[256];
        std::snprintf(t, sizeof t, "ET %d %d", id, duration);
        return send(host, t);
    }
    static const char* stopTimer(PanelHost* host, std::int32_t id) {
        char t[256];
        std::snprintf(t, sizeof t, "ET %d", id);
        return send(host, t);
    }
    static const char* showText(PanelHost* host, const char* text, const char* control,
                                std::size_t /*length*/) {
        char t[256];
        std::snprintf(t, sizeof t, "TP '%s=%s' '%s' '%s'", "text", text, "1", control);
        return send(host, t);
    }
    static const char* deselect(PanelHost* host) {
        char t[256];
        std::snprintf(t, sizeof t, "TP '%s' '%s' '%s'", "select=-1", "1", "Sources");
        return send(host, t);
    }
};

template <std::size_t N>
constexpr std::size_t lengthOf(const char (&)[N]) {
    return N - 1;
}

// One side of a crosspoint pair, [begin, end): "-" is none.
std::int32_t sideOf(const char* begin, const char* end) {
    if (end - begin == 1 && *begin == '-') {
        return 0;
    }
    return leadingDecimal(begin, end);
}

// The Korvel panel written by hand with nothing but the work itself: the
// same decisions, the same texts, the same replies read and handed back.
template <class Texts>
class HandWrittenPanel {
  public:
    // The order is part of the result: startUpAndTeardown() compares it call by call with the
    // library's panel. The values depend on it as well, since crosspointPair() needs packageXpts_
    // from its look-up, and the range calls need both router numbers and the destinations that
    // entry 361 of table 1 gives.
    HandWrittenPanel(PanelHost* host, const char* folder) : host_(host) {
        folderLength_ = std::strlen(folder);
        // The copy takes the NUL along, which PrintfTexts relies on, so a folder may have at most
        // 31 characters.
        std::memcpy(folder_, folder, folderLength_ + 1);
        packageNames_ = lookup("'CAR Package Names'");
        packageXpts_ = lookup("'CAR Package XPTS'");
        sdiRouter_ = lookup("'CAR SDI Router'");
        audioRouter_ = lookup("'CAR Audio Router'");
        crosspointPair(361, 1, videoDestination_, audioDestination_);
        Texts::panelShow(host_, folder_, folderLength_);
        Texts::tally(host_, videoEnabled_, "VideoEnable", lengthOf("VideoEnable"));
        Texts::tally(host_, audioEnabled_, "AudioEnable", lengthOf("AudioEnable"));
        Texts::range(host_, "RR ", sdiRouter_, videoDestination_);
        Texts::range(host_, "RR ", audioRouter_, audioDestination_);
        Texts::range(host_, "RP ", sdiRouter_, videoDestination_);
        Texts::range(host_, "RP ", audioRouter_, audioDestination_);
    }
    // Sends three last commands through host_, so the host has to outlive the panel. "AS" has no
    // part that varies, and goes out without a Texts function.
    ~HandWrittenPanel() {
        Texts::unregister(host_, sdiRouter_);
        Texts::unregister(host_, audioRouter_);
        host_->call("AS", COMMAND);
    }
    HandWrittenPanel(const HandWrittenPanel&) = delete;
    HandWrittenPanel& operator=(const HandWrittenPanel&) = delete;

    void button(const ButtonRecord& record) {
        if (std::strcmp(record.panel, "1") != 0) {
            return;
        }
        if (std::strcmp(record.id, "Sources") == 0) {
            if (std::strcmp(record.parsedCommand->command, "index") != 0) {
                return;
            }
            const char* value = record.parsedCommand->value;
            const std::int32_t entry = leadingDecimal(value, value + std::strlen(value));
            // leadingDecimal() gives 0 for a value without a number, so that case, a plain 0 and
            // negative entries end here, before a router name is asked for or the timer started.
            if (entry <= 0) {
                return;
            }
            std::int32_t video = 0;
            std::int32_t audio = 0;
            crosspointPair(entry, 0, video, audio);
            // A side is routed only when its switch is on and the pair names a source; 0 stands
            // for none. With the pair "12,-" video 12 is routed and no audio route is sent.
            if (videoEnabled_ && video != 0) {
                Texts::route(host_, sdiRouter_, video, videoDestination_);
            }
            if (audioEnabled_ && audio != 0) {
                Texts::route(host_, audioRouter_, audio, audioDestination_);
            }
            // Started even when nothing was routed; timer(1) later stops it and clears the
            // selection.
            Texts::startTimer(host_, 1, 250);
        } else if (std::strcmp(record.id, "WFM_Mon") == 0) {
            // The flag flips before the text is written, so the tally shows the new state: the
            // first press after start-up sends ZQ_Tally_Black, the second ZQ_Tally_Red.
            videoEnabled_ = !videoEnabled_;
            Texts::tally(host_, videoEnabled_, "VideoEnable", lengthOf("VideoEnable"));
        } else if (std::strcmp(record.id, "Audio_Mon") == 0) {
            audioEnabled_ = !audioEnabled_;
            Texts::tally(host_, audioEnabled_, "AudioEnable", lengthOf("AudioEnable"));
        }
    }

    void revertive(const void* record) {
        const unsigned char* bytes = static_cast<const unsigned char*>(record);
        std::int32_t device = 0;
        std::int32_t index = 0;
        // memcpy reads the two numbers out of the raw record without relying on its alignment or
        // declared type. The device starts at byte 0 and the index at byte 8; bytes 4 to 7 are
        // skipped.
        std::memcpy(&device, bytes, sizeof device);
        std::memcpy(&index, bytes + 8, sizeof index);
        const char* text = reinterpret_cast<const char*>(bytes + kRevertiveTextOffset);
        // Only a device and index that start-up found lead to a text; if both routers had the same
        // number and destination, the video branch would win.
        if (device == sdiRouter_ && index == videoDestination_) {
            Texts::showText(host_, text, "video_source", lengthOf("video_source"));
        } else if (device == audioRouter_ && index == audioDestination_) {
            Texts::showText(host_, text, "audio_source", lengthOf("audio_source"));
        }
    }

    void timer(std::int32_t id) {
        Texts::stopTimer(host_, id);
        if (id == 1) {
            Texts::deselect(host_);
        }
    }

    // The parent query: its own copy of the text (a ParsedCommand owns one),
    // the head up to the first '.' or '=', and an answer block that the host
    // hands back.
    static char* query(const char* text) {
        const std::size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        // strcspn() gives the length of the whole text when neither sign occurs, and then the NUL
        // overwrites itself. "_events.x" is cut to "_events", and so is "_events=1".
        copy[std::strcspn(copy, ".=")] = '\0';
        char* answer = nullptr;
        if (std::strcmp(copy, "_events") == 0) {
            answer = new char[lengthOf("notify=*") + 1];
            std::memcpy(answer, "notify=*", lengthOf("notify=*") + 1);
        }
        delete[] copy;
        return answer;
    }

  private:
    template <std::size_t N>
    std::int32_t lookup(const char (&quotedName)[N]) {
        const char* reply = Texts::lookup(host_, quotedName, N - 1);
        if (reply == nullptr) {
            return 0;
        }
        // The number is read before the reply goes back, since the text is the host's and is not
        // to be read after RELEASE.
        const std::int32_t device = leadingDecimal(reply, reply + std::strlen(reply));
        host_->call(reply, RELEASE);
        return device;
    }

    void crosspointPair(std::int32_t index, std::int32_t table, std::int32_t& video,
                        std::int32_t& audio) {
        const char* reply = Texts::routerName(host_, packageXpts_, table, index);
        video = 0;
        audio = 0;
        if (reply != nullptr) {
            const char* end = reply + std::strlen(reply);
            const char* comma = static_cast<const char*>(std::memchr(reply, ',', end - reply));
            // "12,34" gives 12 and 34, "12,-" gives 12 and 0, and "12" without a comma gives 12
            // and 0 as well.
            video = sideOf(reply, comma == nullptr ? end : comma);
            audio = comma == nullptr ? 0 : sideOf(comma + 1, end);
        }
        // Handed back even when null, which the log writes as "RELEASE null", whereas lookup()
        // hands back nothing then. Hand-backs are compared like commands, so this difference would
        // show in sameCalls().
        host_->call(reply, RELEASE);
    }

    PanelHost* host_;
    char folder_[32];
    std::size_t folderLength_;
    std::int32_t packageNames_ = 0;
    std::int32_t packageXpts_ = 0;
    std::int32_t sdiRouter_ = 0;
    std::int32_t audioRouter_ = 0;
    std::int32_t videoDestination_ = 0;
    std::int32_t audioDestination_ = 0;
    bool videoEnabled_ = true;
    bool audioEnabled_ = true;
};

using BoundPanel = HandWrittenPanel<ToCharsTexts>;
using PrintfPanel = HandWrittenPanel<PrintfTexts>;

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) {
        text += (text.empty() ? "" : "; ") + call;
    }
    return text;
}

// Runs `reference` and `other` once each on `host` and fails the benchmark
// unless both made the same calls and made some.
template <class Reference, class Other>
bool sameCalls(benchmark::State& state, FixedHost& host, Reference&& reference, Other&& other) {
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    host.record(&expected);
    reference();
    host.record(&actual);
    other();
    // The log is taken off before the vectors it points to go out of scope, and so that a timed
    // loop that follows is free of the cost of writing calls down.
    host.record(nullptr);
    // Two empty logs would be equal and prove nothing, so an event that the panel ignores counts
    // as a failure.
    if (expected.empty()) {
        fail(state, "the panel sent nothing");
        return false;
    }
    if (actual != expected) {
        fail(state, "sent " + joined(actual) + " where the panel sent " + joined(expected));
        return false;
    }
    return true;
}

// How each event is done: by the Korvel library, by the hand-written bound,
// or by the hand-written panel with snprintf.
enum class Way { korvel, bound, printf };

// A bay with one Korvel panel and both hand-written panels on one host.
class Bay {
  public:
    // Members are built in the order they are declared: the host comes first because the panels
    // call it from their constructors. It is also destroyed last, after the panels have sent their
    // teardown commands to it.
    Bay()
        : host_(bayAnswers(), kOtherReply),
          korvel_(korvelLibrary().factory()(&host_, kFolder)),
          bound_(&host_, kFolder),
          printf_(&host_, kFolder) {}
    ~Bay() { delete korvel_; }
    Bay(const Bay&) = delete;
    Bay& operator=(const Bay&) = delete;

    FixedHost& host() noexcept { return host_; }
    vorn_client_callback* korvel() noexcept { return korvel_; }
    BoundPanel& bound() noexcept { return bound_; }
    PrintfPanel& printf() noexcept { return printf_; }

  private:
    FixedHost host_;
    vorn_client_callback* korvel_;
    BoundPanel bound_;
    PrintfPanel printf_;
};

// One event, done the given way on `bay`.
template <class KorvelEvent, class HandWrittenEvent>
void runEvent(benchmark::State& state, Way way, KorvelEvent&& korvelEvent,
              HandWrittenEvent&& handWritten) {
    // Built anew for each call and ahead of the timed loop, so start-up is neither timed nor
    // logged, and a flag toggled by one benchmark cannot carry over into another.
    Bay bay;
    if (bay.korvel() == nullptr) {
        fail(state, "the factory gave no panel");
        return;
    }
    // The panel is reached only through its interface, and the hand-written
    // panels only through a pointer the compiler cannot see through.
    vorn_client_callback* const korvel = opaque(bay.korvel());
    BoundPanel* const bound = opaque(&bay.bound());
    PrintfPanel* const printf = opaque(&bay.printf());
    const auto viaKorvel = [&] { korvelEvent(*korvel); };
    const auto viaBound = [&] { handWritten(*bound); };
    const auto viaPrintf = [&] { handWritten(*printf); };
    switch (way) {
        // The library's panel is the reference and has nothing to be checked against; the other
        // two are timed only if their calls equal its calls.
        case Way::korvel:
            measure(state, viaKorvel);
            break;
        case Way::bound:
            if (sameCalls(state, bay.host(), viaKorvel, viaBound)) {
                measure(state, viaBound);
            }
            break;
        case Way::printf:
            if (sameCalls(state, bay.host(), viaKorvel, viaPrintf)) {
                measure(state, viaPrintf);
            }
            break;
    }
}

void pick(benchmark::State& state, Way way) {
    ButtonEventRecord button("1", "Sources", "index=5");
    runEvent(
        state, way, [&](vorn_client_callback& panel) { panel.callback(button.record(), BUTTON); },
        [&](auto& panel) { panel.button(*button.record()); });
}

void revertive(benchmark::State& state, Way way) {
    // The device and index have to be ones that the bay's answers gave as a router and its
    // destination, or the panel sends nothing and sameCalls() fails.
    RevertiveEventRecord revertive(13, 40, "SRC 7");
    runEvent(
        state, way,
        [&](vorn_client_callback& panel) { panel.callback(revertive.data(), REVERTIVE); },
        [&](auto& panel) { panel.revertive(revertive.data()); });
}

void deselectTick(benchmark::State& state, Way way) {
    // The timer's id travels in the pointer itself: the value 1 is cast to a pointer and back, and
    // is not an address to read from.
    void* const timerOne = reinterpret_cast<void*>(std::uintptr_t{1});
    runEvent(
        state, way, [&](vorn_client_callback& panel) { panel.callback(timerOne, TIMER); },
        [&](auto& panel) {
            panel.timer(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(timerOne)));
        });
}

// Each toggle flips the flag, so the texts alternate between the two tallies;
// two presses are checked against each other and each press is timed.
void toggle(benchmark::State& state, Way way) {
    ButtonEventRecord button("1", "WFM_Mon", "");
    const auto press = [&](vorn_client_callback& panel) {
        panel.callback(button.record(), BUTTON);
    };
    const auto pressByHand = [&](auto& panel) { panel.button(*button.record()); };
    runEvent(
        state, way,
        [&](vorn_client_callback& panel) {
            // Two presses bring the flag back to where it was, so each iteration starts alike and
            // does the same work: black, then red.
            press(panel);
            press(panel);
        },
        [&](auto& panel) {
            pressByHand(panel);
            pressByHand(panel);
        });
}

// The "_events" query and the hand-back of its answer block.
void eventsQuery(benchmark::State& state, Way way) {
    char query[] = "_events";
    // runEvent() does not fit here: query() calls no host, so its log would be empty and
    // sameCalls() could not succeed. The two answers are compared instead, before the timing.
    Bay bay;
    if (bay.korvel() == nullptr) {
        fail(state, "the factory gave no panel");
        return;
    }
    vorn_client_callback* const korvel = opaque(bay.korvel());
    const auto viaKorvel = [&] {
        char* answer = korvel->callback(query, PARENT_QUERY);
        keep(answer);
        korvel->callback(answer, RELEASE_TEXT);
    };
    const auto byHand = [&] {
        char* answer = BoundPanel::query(query);
        // Without this the compiler might see that the block is not read and drop the allocation
        // along with its release.
        keep(answer);
        delete[] answer;
    };
    // Both must answer exactly "notify=*".
    char* answer = korvel->callback(query, PARENT_QUERY);
    char* expected = BoundPanel::query(query);
    const bool same =
        answer != nullptr && expected != nullptr && std::strcmp(answer, expected) == 0;
    korvel->callback(answer, RELEASE_TEXT);
    delete[] expected;
    if (!same) {
        fail(state, "the panel did not answer \"notify=*\"");
        return;
    }
    // snprintf has no text to write here, so the query has no such row.
    if (way == Way::korvel) {
        measure(state, viaKorvel);
    } else {
        measure(state, byHand);
    }
}

// A whole panel life without events: the factory's start-up and the
// destructor's teardown.
void startUpAndTeardown(benchmark::State& state, Way way) {
    // Not a Bay, which would make its panels outside the timed loop: here building and destroying
    // a panel is the work itself.
    FixedHost host(bayAnswers(), kOtherReply);
    PanelHost* const hostLink = opaque<PanelHost>(&host);
    const test::PanelFactory factory = korvelLibrary().factory();
    const auto viaKorvel = [&] { delete factory(hostLink, kFolder); };
    const auto viaBound = [&] { delete new BoundPanel(hostLink, kFolder); };
    const auto viaPrintf = [&] { delete new PrintfPanel(hostLink, kFolder); };
    switch (way) {
        case Way::korvel:
            measure(state, viaKorvel);
            break;
        case Way::bound:
            // The log covers construction and destruction together, so a missing teardown command
            // fails the check just as a missing start-up command does.
            if (sameCalls(state, host, viaKorvel, viaBound)) {
                measure(state, viaBound);
            }
            break;
        case Way::printf:
            if (sameCalls(state, host, viaKorvel, viaPrintf)) {
                measure(state, viaPrintf);
            }
            break;
    }
}

// One entry of the list below. The family name also gets "/bound" added and, where printf is true,
// "/snprintf". The goal table keeps allocationsRule as a pointer, so the text has to outlive the
// list, as a string literal does.
struct EventBenchmark {
    const char* family;
    void (*run)(benchmark::State&, Way);
    bool printf;
    double allowedAllocations;  // one per command sent, one per reply copied
    const char* allocationsRule;
};

}  // namespace

void registerKorvelBenchmarks() {
    const EventBenchmark events[] = {
        // RN, RC, RC, ET; the RN reply.
        {"Korvel/pick", pick, true, 5.0, "≤ 5 allocs (4 commands, 1 reply)"},
        {"Korvel/revertive", revertive, true, 1.0, "≤ 1 alloc (1 command)"},
        {"Korvel/deselectTick", deselectTick, true, 2.0, "≤ 2 allocs (2 commands)"},
        {"Korvel/toggleTwice", toggle, true, 2.0, "≤ 2 allocs (2 commands)"},
        // The query's own copy and the answer block.
        {"Korvel/eventsQuery", eventsQuery, false, 2.0, "≤ 2 allocs (query copy, answer)"},
        // 15 commands, 5 replies read (4 SD, 1 RN), and the panel object.
        {"Korvel/startUpAndTeardown", startUpAndTeardown, true, 21.0,
         "≤ 21 allocs (15 commands, 5 replies, the panel)"},
    };
    for (const EventBenchmark& event : events) {
        // The panel may take up to 4 times as long as its bound. The first false makes the
        // allocation number an upper limit, and the last leaves out the check for linear growth,
        // as these events take no argument. Goals are set in the order of the list, which gives
        // the families their places in the table.
        setGoal(event.family,
                Goal{4.0, event.allowedAllocations, false, event.allocationsRule, false});
        registered(benchmark::RegisterBenchmark(event.family, event.run, Way::korvel));
        registered(benchmark::RegisterBenchmark((std::string(event.family) + "/bound").c_str(),
                                                event.run, Way::bound));
        if (event.printf) {
            registered(benchmark::RegisterBenchmark(
                (std::string(event.family) + "/snprintf").c_str(), event.run, Way::printf));
        }
    }
}

}  // namespace vorn::bench
