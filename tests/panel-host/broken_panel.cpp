// A panel library that breaks the plug-in contract on purpose, to show that
// panel-host catches each breach. The environment variable
// BROKEN_PANEL_FAULT names the one fault it commits; apart from that it
// behaves: it hands back what it must, answers parent queries with a block
// it frees when the host hands it back, and sends AS at teardown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/callback_reason.h"
#include "vorn/panel_entry.h"

namespace {

std::string faultNamed() {
    const char* fault = std::getenv("BROKEN_PANEL_FAULT");
    return fault == nullptr || *fault == '\0' ? std::string("keep-reply") : std::string(fault);
}

class BrokenPanel : public vorn_client_callback {
  public:
    BrokenPanel(PanelHost* host) : host_(host), fault_(faultNamed()) {
        // Asks which controls panel 1 has; the host always answers this.
        const char* reply = send("XI '1' ''");
        if (fault_ != "keep-reply") {
            handBack(reply);
        }
    }

    ~BrokenPanel() override {
        if (fault_ == "no-as") {
            return;
        }
        send("AS");
        if (fault_ == "after-as") {
            send("RU 1");
        }
    }

    char* callback(void* data, int reason) override {
        if (fault_ == "changing-answer" && lastAnswer_ != nullptr) {
            lastAnswer_[0] = 'y';
        }
        switch (reason) {
            case BUTTON:
                button();
                return nullptr;
            case REVERTIVE:
                if (fault_ == "text-for-revertive") {
                    static char text[] = "revertive";
                    return text;
                }
                return nullptr;
            case TIMER:
                if (fault_ == "hang-on-timer") {
                    volatile bool forever = true;
                    while (forever) {
                    }
                }
                return nullptr;
            case PARENT_QUERY: {
                const char* answer = fault_ == "empty-answer" ? "" : "answer";
                char* block = new char[std::strlen(answer) + 1];
                std::strcpy(block, answer);
                lastAnswer_ = block;
                return block;
            }
            case RELEASE_TEXT:
                if (data == lastAnswer_) {
                    lastAnswer_ = nullptr;
                }
                delete[] static_cast<char*>(data);
                return nullptr;
            default:
                return nullptr;
        }
    }

  private:
    const char* send(const char* command) {
        return host_ == nullptr ? nullptr : host_->call(command, COMMAND);
    }
    void handBack(const char* reply) {
        if (host_ != nullptr && reply != nullptr) {
            host_->call(reply, RELEASE);
        }
    }

    void button() {
        if (host_ == nullptr) {
            return;
        }
        if (fault_ == "double-release") {
            const char* reply = send("RN 1 0 1");
            host_->call(reply, RELEASE);
            host_->call(reply, RELEASE);
        } else if (fault_ == "release-ignored") {
            host_->call(send("PS '1' 'broken.vorn_ui'"), RELEASE);
        } else if (fault_ == "bad-code") {
            host_->call("TP 'text=x' '1' 'x'", 3);
        } else if (fault_ == "crash-on-button") {
            volatile int* volatile nowhere = nullptr;
            *nowhere = 1;
        } else if (fault_ == "exit-on-button") {
            // Ends the host process with the status a failed check gives,
            // but without a word on standard output.
            std::fputs("broken panel: leaving the host\n", stderr);
            std::exit(1);
        } else if (fault_ == "exit-zero-on-button") {
            std::exit(0);
        } else if (fault_ == "malformed") {
            send("TP 'text=unclosed");
        } else if (fault_ == "unknown-command") {
            send("ZZ 1");
        }
    }

    PanelHost* host_;
    std::string fault_;
    char* lastAnswer_ = nullptr;
};

}  // namespace

vorn_client_callback* load_vorn_client_script(PanelHost* host, const char* /*folder*/) {
    return new BrokenPanel(host);
}
