// The group alarm action over alarm groups of growing size, beside a
// hand-written walk that sends the same texts, written on the stack, to the
// same host.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "fixed_host.h"
#include "vorn/vorn_script_helper.h"

namespace vorn::bench {

namespace {

// A panel with the group alarm actions switched on and nothing else.
class AlarmPanel final : public vorn_script_helper {
  public:
    explicit AlarmPanel(PanelHost* host) : vorn_script_helper(host, "") {
        alarmGroupHandling = true;
    }
    void handleButton(ButtonEvent*) override {}
    int handleRevertive(RevertiveEvent*) override { return 0; }
    vorn_string handleParentQuery(ParentQuery*) override { return vorn_string(); }
    void handleTimer(int) override {}
};

// "alm_1,alm_2,...": the ids of `count` alarm controls.
std::string alarmGroup(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        list += (i > 1 ? ",alm_" : "alm_") + std::to_string(i);
    }
    return list;
}

// Every control's value reads 1, so acknowledging sets each to 4: per
// control a TP of "alarm", a TG of "value" and a TP of "value".
FixedHost alarmHost(const std::string& group) {
    return FixedHost({{"XI '1' 'alm_'", group.c_str(), false}, {"TG ", "value=1", true}}, "ok");
}

const char* send(PanelHost* host, const char* text) {
    return host->call(text, COMMAND);
}

// The acknowledgement of every control, by hand: the list copied before its
// reply goes back (the walk sends commands after the hand-back), then per
// control the same three texts.
void acknowledgeByHand(PanelHost* host) {
    StackText query;
    const char* reply = send(host, query.put("XI '1' 'alm_'").finish());
    if (reply == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(reply);
    char* list = new char[length + 1];
    std::memcpy(list, reply, length + 1);
    host->call(reply, RELEASE);
    const char* const end = list + length;
    for (const char* control = list; length > 0;) {
        const char* comma = static_cast<const char*>(
            std::memchr(control, ',', static_cast<std::size_t>(end - control)));
        const char* stop = comma == nullptr ? end : comma;
        const std::size_t size = static_cast<std::size_t>(stop - control);
        StackText alarm;
        send(host, alarm.put("TP 'alarm=ack' '1' '").put(control, size).put("'").finish());
        StackText get;
        const char* value =
            send(host, get.put("TG '1' '").put(control, size).put("' 'value'").finish());
        std::int32_t number = 0;
        if (value != nullptr) {
            const std::size_t valueLength = std::strlen(value);
            if (valueLength >= 6 && std::memcmp(value, "value=", 6) == 0) {
                number = leadingDecimal(value + 6, value + valueLength);
            }
            host->call(value, RELEASE);
        }
        if (number == 1 || number < 0 || number > 5) {
            StackText put;
            send(host, put.put("TP 'value=4' '1' '").put(control, size).put("'").finish());
        }
        if (comma == nullptr) {
            break;
        }
        control = comma + 1;
    }
    delete[] list;
}

void alarmAll(benchmark::State& state, bool bound) {
    const int count = static_cast<int>(state.range(0));
    const std::string group = alarmGroup(count);
    FixedHost host = alarmHost(group);
    PanelHost* const hostLink = opaque<PanelHost>(&host);
    AlarmPanel panel(hostLink);
    const vorn_string action("ack");
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    host.record(&expected);
    panel.alarmAll(action);
    host.record(&actual);
    acknowledgeByHand(hostLink);
    host.record(nullptr);
    // The query, its hand-back, and per control TP, TG, its hand-back, TP.
    if (expected.size() != 2u + 4u * static_cast<std::size_t>(count) || actual != expected) {
        fail(state, "the walk by hand sent other texts than alarmAll");
        return;
    }
    if (bound) {
        measure(state, [&] { acknowledgeByHand(hostLink); });
    } else {
        measure(state, [&] { panel.alarmAll(action); });
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

void registerAlarmBenchmarks() {
    setGoal("alarmAll", Goal{0.0, 0.0, false, nullptr, true});
    for (const bool bound : {false, true}) {
        registered(
            benchmark::RegisterBenchmark(bound ? "alarmAll/bound" : "alarmAll", alarmAll, bound))
            ->Arg(10)
            ->Arg(100)
            ->Arg(1000)
            ->Unit(benchmark::kMicrosecond)
            ->Complexity(benchmark::oN);
    }
}

}  // namespace vorn::bench
