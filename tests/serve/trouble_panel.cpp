// A panel library that gets into trouble when told to: a press of one of
// its controls does what the control is named. "crash" touches memory that
// is no one's, "hang" never returns, "exit" ends the host's process, "close"
// asks the host to close the panel; "count" shows how many presses it had,
// and "chatter" shows it 1,000 times over, a trace line each.
// Otherwise it keeps the contract: it shows its layout, hands back what it
// must, and sends AS at teardown.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
#include "vorn/panel_entry.h"

namespace {

class TroublePanel : public vorn_client_callback {
  public:
    explicit TroublePanel(PanelHost* host) : host_(host) {
        host_->call("PS '1' 'trouble.vorn_ui'", COMMAND);
    }
    ~TroublePanel() override { host_->call("AS", COMMAND); }

    char* callback(void* data, int reason) override {
        if (reason == BUTTON) {
            press(static_cast<const ButtonRecord*>(data)->id);
        }
        return nullptr;
    }

  private:
    void press(const char* id) {
        if (std::strcmp(id, "crash") == 0) {
            volatile int* volatile nowhere = nullptr;
            *nowhere = 1;
        } else if (std::strcmp(id, "hang") == 0) {
            volatile bool forever = true;
            while (forever) {
            }
        } else if (std::strcmp(id, "exit") == 0) {
            std::exit(3);
        } else if (std::strcmp(id, "close") == 0) {
            host_->call("AS", COMMAND);
        } else if (std::strcmp(id, "count") == 0) {
            showCount(++presses_);
        } else if (std::strcmp(id, "chatter") == 0) {
            for (int i = 0; i < kChatter; ++i) {
                showCount(presses_);
            }
        }
    }

    void showCount(int count) {
        const std::string command = "TP 'text=" + std::to_string(count) + "' '1' 'count'";
        host_->call(command.c_str(), COMMAND);
    }

    static constexpr int kChatter = 1000;

    PanelHost* host_;
    int presses_ = 0;
};

}  // namespace

vorn_client_callback* load_vorn_client_script(PanelHost* host, const char* /*folder*/) {
    return host == nullptr ? nullptr : new TroublePanel(host);
}
