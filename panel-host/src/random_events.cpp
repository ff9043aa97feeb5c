/*
 * Drives a panel with a stream of pseudo-random host events and stops at the first breach or
 * unreadable command. run() builds a session, then one() draws a kind of event by its share; the
 * chosen method notes what it is about to do and delivers it through the session, and check()
 * looks at what the host recorded. A hook spoils some of the host's replies on the way. The draws
 * all come from one RandomSource, so a draw added, dropped or moved changes what a given seed
 * produces from there on.
 */
#include "random_events.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "panel_knowledge.h"
#include "session.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

std::uint64_t RandomSource::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Gives 0 to bound - 1; bound must not be 0, as it is the divisor.
std::uint32_t RandomSource::below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(next() % bound);
}

namespace {

// Texts a host might send where a panel expects something plainer.
const char* const kOddTexts[] = {
    "",        " ",       "   ",        "-",           ",",           "-,-",      "7,-",
    "-,9",     "0,0",     "1,2,3",      "abc",         "'42' 7",      "42 7",     "42",
    "-1",      "0",       "2147483647", "-2147483648", "99999999999", "=",        "value=",
    "value=1", "Value=3", "a=b=c",      "all",         "'",           "''",       "`",
    "x'y",     "\t",      "\xe9\xff",   "\x01\x02",    "SRC 7",       "notify=*", "a.b.c=d",
    ".....",
};
constexpr std::uint32_t kOddCount = sizeof kOddTexts / sizeof kOddTexts[0];

class RandomRun {
  public:
    RandomRun(PanelFactory factory, const Facility& facility, const std::string& folder,
              std::uint64_t seed, Trace& trace)
        : factory_(factory),
          facility_(facility),
          folder_(folder),
          seed_(seed),
          random_(seed),
          trace_(trace) {}

    // Events are numbered from 1. The loop ends early when check() clears result_.passed, and the
    // teardown is tried only after a run without a failure.
    RandomRunResult run(std::uint64_t events) {
        if (!build()) {
            result_.passed = false;
            result_.failure = "the factory returned no panel";
            return result_;
        }
        for (std::uint64_t event = 1; event <= events && result_.passed; ++event) {
            if (!session_->alive()) {
                // The panel closed itself; the host builds a new one.
                if (!build()) {
                    break;
                }
            }
            // Counted after delivery, so on a failure result_.events is the number of the event
            // that caused it.
            one(event);
            result_.events = event;
        }
        if (result_.passed) {
            remember("destroy the panel");
            session_->destroy();
            check("teardown");
        }
        finishCounts();
        return result_;
    }

  private:
    using Delivery = void (RandomRun::*)();
    // The kinds of event, each with its share of 100.
    struct EventKind {
        std::uint32_t share;
        Delivery deliver;
    };
    // The shares must add up to 100, the bound of the draw in one(): with less, some draws would
    // deliver nothing, and with more, the last kinds would lose part of their share.
    static const std::vector<EventKind>& eventKinds() {
        static const std::vector<EventKind> kinds = {
            {20, &RandomRun::pick},      {15, &RandomRun::press},
            {10, &RandomRun::oddButton}, {15, &RandomRun::revertive},
            {15, &RandomRun::tick},      {5, &RandomRun::timer},
            {8, &RandomRun::query},      {4, &RandomRun::handBackBlock},
            {3, &RandomRun::rawEvent},   {4, &RandomRun::unknownReason},
            {1, &RandomRun::rebuild},
        };
        return kinds;
    }

    // Replaces the session, so the old one's commands are counted first. The hook is set before
    // start(), so that replies during start-up can be spoiled too. What is known of the panel is
    // read anew after each start and then stays as it is until the next build.
    bool build() {
        finishCounts();
        session_ = std::make_unique<Session>(factory_, facility_, trace_);
        SimulatedHost& host = session_->host();
        host.setReplyHook(
            [this](const std::string&, std::optional<std::string>& reply) { oddReply(reply); });
        remember("build the panel with folder " + briefQuoted(folder_));
        const bool built = session_->start(folder_);
        known_ = knowledgeOf(*session_);
        check("start-up");
        return built && result_.passed;
    }

    // Adds the current session's commands to the total. build() calls it just before it replaces a
    // session and run() at its end, so no session is counted twice.
    void finishCounts() {
        if (session_) {
            result_.commands += session_->host().commandCount();
        }
    }

    // Leaves the reply as it is unless the chance comes up; else it is, with equal odds, taken
    // away, made empty, replaced by an odd text or replaced by garbage. It draws from the same
    // source as the events, so the number of replies the panel asks for also shifts the events
    // that follow.
    void oddReply(std::optional<std::string>& reply) {
        if (!random_.chance(25)) {
            return;
        }
        ++result_.oddReplies;
        switch (random_.below(4)) {
            case 0:
                reply.reset();
                break;
            case 1:
                reply = std::string();
                break;
            case 2:
                reply = std::string(kOddTexts[random_.below(kOddCount)]);
                break;
            default:
                reply = garbage();
                break;
        }
    }

    std::string garbage() {
        static const char kCharacters[] = "0123456789-,= '`abcXYZ.\t\"\\";
        // Mostly 0 to 39 characters, now and then 2000 to 4999, to try a panel's buffers with long
        // text.
        const std::uint32_t length =
            random_.chance(3) ? 2000 + random_.below(3000) : random_.below(40);
        std::string text;
        text.reserve(length);
        for (std::uint32_t i = 0; i < length; ++i) {
            // The - 1 leaves out the terminating null, so the text holds none.
            text += kCharacters[random_.below(sizeof kCharacters - 1)];
        }
        return text;
    }

    std::string oddOrGarbage() {
        return random_.chance(50) ? std::string(kOddTexts[random_.below(kOddCount)]) : garbage();
    }

    std::int32_t oddNumber() {
        static const std::int32_t kNumbers[] = {0, 1, -1, 2, 7, 250, 361, INT_MAX, INT_MIN, 65536};
        // The bound 10 is the length of kNumbers and must follow it.
        return random_.chance(50) ? kNumbers[random_.below(10)]
                                  : static_cast<std::int32_t>(random_.below(100));
    }

    template <class T>
    const T& oneOf(const std::vector<T>& items) {
        // items must not be empty: the bound would be 0. Callers test for that or add items of
        // their own first.
        return items[random_.below(static_cast<std::uint32_t>(items.size()))];
    }

    // The panel the events go to: the one the panel showed, else the first
    // the facility knows, else none.
    std::string panel() const { return known_.panels.empty() ? "" : known_.panels.front(); }

    // A control id the host knows, mostly; else one the panel asked for, an
    // empty or unknown one, or garbage.
    std::string controlId() {
        if (!known_.controls.empty() && random_.chance(80)) {
            return oneOf(known_.controls).second;
        }
        if (random_.chance(50)) {
            std::vector<std::string> ids = {"", "Unknown"};
            ids.insert(ids.end(), known_.askedIds.begin(), known_.askedIds.end());
            return oneOf(ids);
        }
        return oddOrGarbage();
    }

    // Called before the event is delivered, so that a failure report ends with the event that
    // caused it. Just the last 8 descriptions are kept.
    void remember(std::string description) {
        recent_.push_back(std::move(description));
        if (recent_.size() > 8) {
            recent_.pop_front();
        }
    }

    void one(std::uint64_t event) {
        event_ = event;
        std::uint32_t draw = random_.below(100);
        for (const EventKind& kind : eventKinds()) {
            // Walks the shares, taking each from the draw until it fits. A draw of 40 becomes 20
            // after pick and 5 after press, which is below the 10 of oddButton.
            if (draw < kind.share) {
                (this->*kind.deliver)();
                break;
            }
            draw -= kind.share;
        }
        check("event " + std::to_string(event));
    }

    // A pick in the list: an entry the facility knows, mostly, else an odd one.
    void pick() {
        std::string entry;
        if (!known_.entries.empty() && random_.chance(70)) {
            entry = std::to_string(oneOf(known_.entries));
        } else {
            entry = random_.chance(70) ? std::to_string(oddNumber()) : oddOrGarbage();
        }
        // Without a known list, the pick goes to some control id instead.
        const std::string list = known_.list ? known_.list->id : controlId();
        remember("pick " + entry + " in " + briefQuoted(list));
        session_->button(panel(), list, pickCommand(entry));
    }

    void press() {
        const std::string id = controlId();
        remember("press " + briefQuoted(id));
        session_->button(panel(), id, random_.chance(80) ? std::string() : oddOrGarbage());
    }

    // A button event on a panel near the shown one, with any command.
    void oddButton() {
        std::vector<std::string> panels = panelsNear(panel());
        // The shown panel is added itself, so oneOf() has at least one item even if there are no
        // near ones.
        panels.push_back(panel());
        const std::string onPanel = random_.chance(80) ? oneOf(panels) : oddOrGarbage();
        const std::string id = controlId();
        const std::string command = oddOrGarbage();
        remember("button " + briefQuoted(onPanel) + " " + briefQuoted(id) + " " +
                 briefQuoted(command));
        session_->button(onPanel, id, command);
    }

    void revertive() {
        // Both start odd and are replaced separately: a known router may still get an index that
        // is not among its crosspoints.
        std::int32_t device = oddNumber();
        std::int32_t index = oddNumber();
        const auto& routers = session_->host().state().routers();
        if (!routers.empty() && random_.chance(70)) {
            auto router = routers.begin();
            std::advance(router, random_.below(static_cast<std::uint32_t>(routers.size())));
            device = router->first;
            const auto& crosspoints = router->second.crosspoints;
            if (!crosspoints.empty() && random_.chance(80)) {
                auto crosspoint = crosspoints.begin();
                std::advance(crosspoint,
                             random_.below(static_cast<std::uint32_t>(crosspoints.size())));
                index = crosspoint->first;
            }
        }
        const std::string text = oddOrGarbage();
        remember("revertive " + std::to_string(device) + " " + std::to_string(index) + " " +
                 briefQuoted(text));
        session_->revertive(device, index, text);
    }

    void tick() {
        // 0 to 399 ms; 0 is a valid draw and asks for no advance.
        const std::int64_t ms = random_.below(400);
        remember("tick " + std::to_string(ms));
        session_->advance(ms);
    }

    void timer() {
        std::int32_t id = oddNumber();
        const auto& timers = session_->host().state().timers();
        if (!timers.empty() && random_.chance(50)) {
            // When timers are running, the first of them is used about half the time; otherwise
            // the odd id stands, which may belong to no timer.
            id = timers.begin()->first;
        }
        remember("timer " + std::to_string(id));
        session_->timer(id);
    }

    void query() {
        static const char* const kQueries[] = {"_events",  "_commands", "return=all", "return",
                                               "return=x", "",          "=",          "a.b.c=d"};
        const bool none = random_.chance(5);
        // The text is drawn even when null will be sent.
        const std::string text = random_.chance(60) ? kQueries[random_.below(8)] : oddOrGarbage();
        const bool hold = random_.chance(30);
        remember("query " + (none ? std::string("null") : briefQuoted(text)) +
                 (hold ? ", block held" : ""));
        session_->query(none ? nullptr : text.c_str(), hold);
    }

    void handBackBlock() {
        if (session_->heldBlocks() > 0) {
            // Any held block may be chosen, so blocks can go back in another order than they were
            // handed out.
            const auto which = random_.below(static_cast<std::uint32_t>(session_->heldBlocks()));
            remember("hand back held answer block " + std::to_string(which));
            session_->releaseHeld(which);
        } else {
            remember("callback reason 5 with null");
            // With no block held, the release is sent with a null pointer.
            session_->rawCallback(RELEASE_TEXT, nullptr, "(data null)");
        }
    }

    void rawEvent() {
        const int reason = random_.chance(50) ? EVENT_6 : EVENT_7;
        remember("callback reason " + std::to_string(reason));
        session_->rawCallback(reason, random_.chance(50) ? nullptr : dummy_, "(a host record)");
    }

    void unknownReason() {
        static const int kReasons[] = {0, 8, -1, 9, 100, INT_MAX, INT_MIN};
        const int reason = kReasons[random_.below(7)];
        remember("callback reason " + std::to_string(reason));
        session_->rawCallback(reason, random_.chance(50) ? nullptr : dummy_, "(unknown reason)");
    }

    // Checks between the two steps, because build() replaces the session and with it the host that
    // recorded any breach of the teardown.
    void rebuild() {
        remember("destroy the panel and build a new one");
        session_->destroy();
        check("event " + std::to_string(event_));
        if (result_.passed) {
            build();
        }
    }

    // A breach or an unreadable command ends the run.
    void check(const std::string& when) {
        // The first failure is kept: later checks in the same event, such as the one in one()
        // after a failed rebuild(), leave its text alone.
        if (!result_.passed || !session_) {
            return;
        }
        const SimulatedHost& host = session_->host();
        std::string what;
        // A breach is reported ahead of an unreadable command, and just the first of its kind.
        if (!host.violations().empty()) {
            what = host.violations().front();
        } else if (!host.unreadCommands().empty()) {
            what =
                "the host could not read the command " + briefQuoted(host.unreadCommands().front());
        } else {
            return;
        }
        result_.passed = false;
        // The seed is part of the text so that the run can be repeated with it.
        result_.failure =
            when + " (seed " + std::to_string(seed_) + "): " + what + "\n  events up to it:";
        for (const std::string& description : recent_) {
            result_.failure += "\n    " + description;
        }
    }

    PanelFactory factory_;
    // Held by reference, like trace_, so both must outlive the run.
    const Facility& facility_;
    std::string folder_;
    std::uint64_t seed_;
    RandomSource random_;
    Trace& trace_;
    // Null until the first build(), which is why finishCounts() and check() test it.
    std::unique_ptr<Session> session_;
    PanelKnowledge known_;
    std::uint64_t event_ = 0;
    std::deque<std::string> recent_;
    RandomRunResult result_;
    // Zeroed memory handed over as the data of raw callbacks when they do not send null.
    unsigned char dummy_[256] = {};
};

}  // namespace

RandomRunResult runRandomEvents(PanelFactory factory, const Facility& facility,
                                const std::string& folder, std::uint64_t seed, std::uint64_t events,
                                Trace& trace) {
    RandomRun run(factory, facility, folder, seed, trace);
    return run.run(events);
}

}  // namespace vorn::panelhost
