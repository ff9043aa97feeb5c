#include "random_events.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "session.h"
#include "vorn/callback_reason.h"

namespace vorn::host {

std::uint64_t RandomSource::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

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
          trace_(trace) {
        for (const auto& entry : facility.names) {
            if (std::get<1>(entry.first) == 0) {
                entries_.push_back(std::get<2>(entry.first));
            }
        }
    }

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
    bool build() {
        finishCounts();
        session_ = std::make_unique<Session>(factory_, facility_, trace_);
        SimulatedHost& host = session_->host();
        host.setReplyHook(
            [this](const std::string&, std::optional<std::string>& reply) { oddReply(reply); });
        remember("build the panel with folder " + briefQuoted(folder_));
        const bool built = session_->start(folder_);
        check("start-up");
        return built && result_.passed;
    }

    void finishCounts() {
        if (session_) {
            result_.commands += session_->host().commandCount();
        }
    }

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
        const std::uint32_t length =
            random_.chance(3) ? 2000 + random_.below(3000) : random_.below(40);
        std::string text;
        text.reserve(length);
        for (std::uint32_t i = 0; i < length; ++i) {
            text += kCharacters[random_.below(sizeof kCharacters - 1)];
        }
        return text;
    }

    std::string oddOrGarbage() {
        return random_.chance(50) ? std::string(kOddTexts[random_.below(kOddCount)]) : garbage();
    }

    std::int32_t oddNumber() {
        static const std::int32_t kNumbers[] = {0, 1, -1, 2, 7, 250, 361, INT_MAX, INT_MIN, 65536};
        return random_.chance(50) ? kNumbers[random_.below(10)]
                                  : static_cast<std::int32_t>(random_.below(100));
    }

    std::string controlId() {
        const auto& controls = session_->host().controls();
        if (!controls.empty() && random_.chance(80)) {
            return controls[random_.below(static_cast<std::uint32_t>(controls.size()))].id;
        }
        static const char* const kIds[] = {"Sources", "WFM_Mon", "Audio_Mon", "ActionAll",
                                           "AckAll",  "",        "Unknown",   "alm_1"};
        return random_.chance(50) ? kIds[random_.below(8)] : oddOrGarbage();
    }

    void remember(std::string description) {
        recent_.push_back(std::move(description));
        if (recent_.size() > 8) {
            recent_.pop_front();
        }
    }

    void one(std::uint64_t event) {
        Session& session = *session_;
        const std::uint32_t kind = random_.below(100);
        if (kind < 20) {
            std::string entry;
            if (!entries_.empty() && random_.chance(70)) {
                entry = std::to_string(
                    entries_[random_.below(static_cast<std::uint32_t>(entries_.size()))]);
            } else {
                entry = random_.chance(70) ? std::to_string(oddNumber()) : oddOrGarbage();
            }
            remember("pick " + entry);
            session.button("1", "Sources", "index=" + entry);
        } else if (kind < 35) {
            const std::string id = controlId();
            remember("press " + briefQuoted(id));
            session.button("1", id, random_.chance(80) ? std::string() : oddOrGarbage());
        } else if (kind < 45) {
            static const char* const kPanels[] = {"1", "2", "", "01", " 1", "0"};
            const std::string panel =
                random_.chance(80) ? kPanels[random_.below(6)] : oddOrGarbage();
            const std::string id = controlId();
            const std::string command = oddOrGarbage();
            remember("button " + briefQuoted(panel) + " " + briefQuoted(id) + " " +
                     briefQuoted(command));
            session.button(panel, id, command);
        } else if (kind < 60) {
            std::int32_t device = oddNumber();
            std::int32_t index = oddNumber();
            const auto& routers = session.host().routers();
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
            session.revertive(device, index, text);
        } else if (kind < 75) {
            const std::int64_t ms = random_.below(400);
            remember("tick " + std::to_string(ms));
            session.advance(ms);
        } else if (kind < 80) {
            std::int32_t id = oddNumber();
            const auto& timers = session.host().timers();
            if (!timers.empty() && random_.chance(50)) {
                id = timers.begin()->first;
            }
            remember("timer " + std::to_string(id));
            session.timer(id);
        } else if (kind < 88) {
            static const char* const kQueries[] = {
                "_events", "_commands", "return=all", "return", "return=x", "", "=", "a.b.c=d"};
            const bool none = random_.chance(5);
            const std::string text =
                random_.chance(60) ? kQueries[random_.below(8)] : oddOrGarbage();
            const bool hold = random_.chance(30);
            remember("query " + (none ? std::string("null") : briefQuoted(text)) +
                     (hold ? ", block held" : ""));
            session.query(none ? nullptr : text.c_str(), hold);
        } else if (kind < 92) {
            if (session.heldBlocks() > 0) {
                const auto which = random_.below(static_cast<std::uint32_t>(session.heldBlocks()));
                remember("hand back held answer block " + std::to_string(which));
                session.releaseHeld(which);
            } else {
                remember("callback reason 5 with null");
                session.rawCallback(RELEASE_TEXT, nullptr, "(data null)");
            }
        } else if (kind < 95) {
            const int reason = random_.chance(50) ? EVENT_6 : EVENT_7;
            remember("callback reason " + std::to_string(reason));
            session.rawCallback(reason, random_.chance(50) ? nullptr : dummy_, "(a host record)");
        } else if (kind < 99) {
            static const int kReasons[] = {0, 8, -1, 9, 100, INT_MAX, INT_MIN};
            const int reason = kReasons[random_.below(7)];
            remember("callback reason " + std::to_string(reason));
            session.rawCallback(reason, random_.chance(50) ? nullptr : dummy_, "(unknown reason)");
        } else {
            remember("destroy the panel and build a new one");
            session.destroy();
            check("event " + std::to_string(event));
            if (result_.passed) {
                build();
            }
            return;
        }
        check("event " + std::to_string(event));
    }

    // A breach or an unreadable command ends the run.
    void check(const std::string& when) {
        if (!result_.passed || !session_) {
            return;
        }
        const SimulatedHost& host = session_->host();
        std::string what;
        if (!host.violations().empty()) {
            what = host.violations().front();
        } else if (!host.unreadCommands().empty()) {
            what =
                "the host could not read the command " + briefQuoted(host.unreadCommands().front());
        } else {
            return;
        }
        result_.passed = false;
        result_.failure =
            when + " (seed " + std::to_string(seed_) + "): " + what + "\n  events up to it:";
        for (const std::string& description : recent_) {
            result_.failure += "\n    " + description;
        }
    }

    PanelFactory factory_;
    const Facility& facility_;
    std::string folder_;
    std::uint64_t seed_;
    RandomSource random_;
    Trace& trace_;
    std::unique_ptr<Session> session_;
    std::vector<std::int32_t> entries_;
    std::deque<std::string> recent_;
    RandomRunResult result_;
    unsigned char dummy_[256] = {};
};

}  // namespace

RandomRunResult runRandomEvents(PanelFactory factory, const Facility& facility,
                                const std::string& folder, std::uint64_t seed, std::uint64_t events,
                                Trace& trace) {
    RandomRun run(factory, facility, folder, seed, trace);
    return run.run(events);
}

}  // namespace vorn::host
