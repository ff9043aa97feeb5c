// Korvel.dll of the Visual C++ layout from a host of the same layout, as a
// host built with Visual C++ drives it: the factory found by name, callback()
// and the destructor called as that host's compiler calls them, the
// commands of start-up, events and teardown, and every exception handler
// that Korvel.dll has registered while it calls the host found in the list
// Windows checks it against.
#include <intrin.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "check.h"
#include "mapped_image.h"
#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
#include "vorn/panel_entry.h"

namespace {

using vorn::PanelFactory;
using vorn::check::MappedImage;

struct Answer {
    const char* command;
    const char* reply;
};

// The CAR bay's answers (tests/support/car_bay.h).
const Answer kAnswers[] = {{"SD 'CAR Package Names'", "11"},
                           {"SD 'CAR Package XPTS'", "12"},
                           {"SD 'CAR SDI Router'", "13"},
                           {"SD 'CAR Audio Router'", "14"},
                           {"RN 12 1 361", "40,41"},
                           {"PS '1' 'bay/Korvel.vorn_ui'", ""},
                           {"RN 12 0 5", "7,9"}};

// One record of the chain of exception handlers of this thread, as the
// 32-bit Windows ABI keeps it (its head at FS:[0]).
struct HandlerRecord {
    const HandlerRecord* next;
    const void* handler;
};
const HandlerRecord* const kChainEnd = reinterpret_cast<const HandlerRecord*>(~std::uintptr_t{0});

class CheckHost final : public PanelHost {
  public:
    explicit CheckHost(const MappedImage& korvel) : korvel_(korvel) {}

    void reserved() override { vorn::check::fail(__FILE__, __LINE__, "reserved() was called"); }

    const char* call(const char* text, int code) override {
        checkRegisteredHandlers();
        if (code == RELEASE) {
            ++handedBack;
            VORN_CHECK(isReply(text));
            return nullptr;
        }
        VORN_CHECK_NUMBER(code, COMMAND);
        if (count_ < kMostCommands) {
            std::strncpy(commands_[count_], text, sizeof commands_[0] - 1);
        }
        ++count_;
        for (const Answer& answer : kAnswers) {
            if (std::strcmp(text, answer.command) == 0) {
                return answer.reply;
            }
        }
        return nullptr;
    }

    // The commands since the last call of this, against `expected`.
    template <std::size_t N>
    void expectCommands(const char* const (&expected)[N], int line) {
        if (count_ != static_cast<int>(N)) {
            vorn::check::compareNumbers(count_, static_cast<long long>(N), __FILE__, line,
                                        "the number of commands");
        }
        for (int i = 0; i < count_ && i < static_cast<int>(N) && i < kMostCommands; ++i) {
            vorn::check::compareTexts(commands_[i], expected[i], __FILE__, line, "a command");
        }
        count_ = 0;
    }

    int handedBack = 0;
    int handlersSeen = 0;  // Korvel's handlers met in the chain

  private:
    static constexpr int kMostCommands = 16;

    static bool isReply(const char* text) {
        for (const Answer& answer : kAnswers) {
            if (text == answer.reply) {
                return true;
            }
        }
        return false;
    }

    // What Windows checks when it dispatches an exception: each handler in
    // the chain that lies in a module with a list must be on that list.
    void checkRegisteredHandlers() {
        const auto* configuration = korvel_.loadConfiguration();
        const auto* handlers = configuration == nullptr
                                   ? nullptr
                                   : reinterpret_cast<const DWORD*>(configuration->SEHandlerTable);
        for (const auto* record = reinterpret_cast<const HandlerRecord*>(__readfsdword(0));
             record != nullptr && record != kChainEnd; record = record->next) {
            if (!korvel_.contains(record->handler)) {
                continue;
            }
            ++handlersSeen;
            bool listed = false;
            for (DWORD i = 0; handlers != nullptr && i < configuration->SEHandlerCount; ++i) {
                listed = listed || handlers[i] == korvel_.rvaOf(record->handler);
            }
            VORN_CHECK(listed);
        }
    }

    const MappedImage& korvel_;
    char commands_[kMostCommands][128] = {};
    int count_ = 0;
};

// A button record with its ParsedCommand, as the host lays them out.
struct Button {
    Button(const char* panel, const char* id, const char* command, const char* value) {
        parsed.command = command;
        parsed.value = value;
        record.panel = panel;
        record.id = id;
        record.parsedCommand = &parsed;
    }
    // Only command and value are the library's to read.
    ParsedCommand parsed{nullptr};
    ButtonRecord record{};
};

void drivesKorvel(PanelFactory factory, const MappedImage& korvel) {
    CheckHost host(korvel);
    vorn_client_callback* panel = factory(&host, "bay");
    VORN_CHECK(panel != nullptr);
    if (panel == nullptr) {
        return;
    }
    const char* const startUp[] = {"SD 'CAR Package Names'",
                                   "SD 'CAR Package XPTS'",
                                   "SD 'CAR SDI Router'",
                                   "SD 'CAR Audio Router'",
                                   "RN 12 1 361",
                                   "PS '1' 'bay/Korvel.vorn_ui'",
                                   "TP 'statesheet=ZQ_Tally_Red' '1' 'VideoEnable'",
                                   "TP 'statesheet=ZQ_Tally_Red' '1' 'AudioEnable'",
                                   "RR 13 40 40",
                                   "RR 14 41 41",
                                   "RP 13 40 40",
                                   "RP 14 41 41"};
    host.expectCommands(startUp, __LINE__);
    VORN_CHECK_NUMBER(host.handedBack, 5);  // the lookups and the destination pair

    Button pick("1", "Sources", "index", "5");
    VORN_CHECK(panel->callback(&pick.record, BUTTON) == nullptr);
    const char* const picked[] = {"RN 12 0 5", "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0", "ET 1 250"};
    host.expectCommands(picked, __LINE__);
    VORN_CHECK_NUMBER(host.handedBack, 6);

    char query[] = "_events";
    char* answer = panel->callback(query, PARENT_QUERY);
    VORN_CHECK_TEXT(answer, "notify=*");
    VORN_CHECK(panel->callback(answer, RELEASE_TEXT) == nullptr);
    VORN_CHECK(panel->callback(nullptr, 8) == nullptr);

    delete panel;
    const char* const teardown[] = {"RU 13", "RU 14", "AS"};
    host.expectCommands(teardown, __LINE__);
    // Korvel.dll calls the host from code that has handlers registered.
    VORN_CHECK(host.handlersSeen > 0);
}

// With no host the panel is built, takes events and is destroyed, and
// nothing reaches a host.
void drivesKorvelWithoutAHost(PanelFactory factory) {
    vorn_client_callback* panel = factory(nullptr, "bay");
    VORN_CHECK(panel != nullptr);
    if (panel != nullptr) {
        Button toggle("1", "WFM_Mon", "", "");
        VORN_CHECK(panel->callback(&toggle.record, BUTTON) == nullptr);
        char query[] = "_events";
        char* answer = panel->callback(query, PARENT_QUERY);
        VORN_CHECK_TEXT(answer, "notify=*");
        panel->callback(answer, RELEASE_TEXT);
        delete panel;
    }
}

}  // namespace

int main() {
    const HMODULE korvel = LoadLibraryA("Korvel.dll");
    VORN_CHECK(korvel != nullptr);
    if (korvel == nullptr) {
        return vorn::check::finish("korvel_check");
    }
    const auto factory = reinterpret_cast<PanelFactory>(
        reinterpret_cast<void*>(GetProcAddress(korvel, vorn::kPanelFactoryName)));
    VORN_CHECK(factory != nullptr);
    if (factory != nullptr) {
        const MappedImage image(korvel);
        drivesKorvel(factory, image);
        drivesKorvelWithoutAHost(factory);
    }
    FreeLibrary(korvel);
    return vorn::check::finish("korvel_check");
}
