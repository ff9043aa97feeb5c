// A panel library that breaks the plug-in contract on purpose, to show that
// panel-host catches each breach. The environment variable
// BROKEN_PANEL_FAULT names the one fault it commits; apart from that it
// behaves: it hands back what it must, answers parent queries with a block
// it frees when the host hands it back, and sends AS at teardown. Its
// faults of the host's memory touch what the host lends it (replies,
// records, query texts) as a careless panel would: a write where it means
// to read, a read once the text is no longer its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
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
                return revertive(static_cast<char*>(data));
            case TIMER:
                if (fault_ == "hang-on-timer") {
                    volatile bool forever = true;
                    while (forever) {
                    }
                }
                return nullptr;
            case PARENT_QUERY:
                return answer(static_cast<char*>(data));
            case RELEASE_TEXT:
                if (data == lastAnswer_) {
                    lastAnswer_ = nullptr;
                }
                if (fault_ != "leak-answer") {
                    delete[] static_cast<char*>(data);
                }
                return nullptr;
            default:
                return nullptr;
        }
    }

  private:
    char* revertive(char* record) {
        char* text = record + vorn::kRevertiveTextOffset;
        if (fault_ == "text-for-revertive") {
            static char block[] = "revertive";
            return block;
        } else if (fault_ == "write-revertive") {
            // Marks the text as seen, in the host's record.
            text[0] = '#';
        } else if (fault_ == "write-past-record") {
            // Ends a second text after the revertive's own.
            text[std::strlen(text) + 1] = '\0';
        }
        return nullptr;
    }

    char* answer(char* query) {
        if (fault_ == "write-query" && query != nullptr) {
            // Marks the query as seen, in the host's text.
            query[0] = '#';
        }
        if (fault_ == "leak-on-query") {
            // Remembers the query somewhere and forgets it there.
            new std::string(query == nullptr ? "" : query);
        }
        const char* text = fault_ == "empty-answer" ? "" : "answer";
        const std::size_t length = std::strlen(text);
        if (fault_ == "answer-without-nul") {
            char* block = new char[length];
            std::memcpy(block, text, length);
            return block;
        }
        char* block = new char[length + 1];
        std::strcpy(block, text);
        if (fault_ == "freed-answer") {
            // Frees the answer it is about to give, as a panel that keeps it
            // in a string gone out of scope would.
            delete[] block;
            return block;
        }
        lastAnswer_ = block;
        return block;
    }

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
        } else {
            touchReply();
        }
    }

    // The faults on a reply: the host answers "XI '1' ''" always.
    void touchReply() {
        if (fault_ == "write-reply") {
            // Marks the reply as read, in the reply itself.
            char* reply = const_cast<char*>(send("XI '1' ''"));
            reply[0] = '*';
            handBack(reply);
        } else if (fault_ == "read-after-release") {
            const char* reply = send("XI '1' ''");
            handBack(reply);
            // Looks at the reply once more, after it is the host's again.
            if (reply[0] == ',') {
                send("TP 'text=several' '1' 'x'");
            }
        } else if (fault_ == "shared-state") {
            // A flag of the library's instead of the panel's own.
            static bool lit = false;
            lit = !lit;
            send(lit ? "TP 'text=on' '1' 'x'" : "TP 'text=off' '1' 'x'");
        } else if (fault_ == "uninitialised") {
            int* values = new int[4];
            if (values[2] == 7) {
                send("TP 'text=seven' '1' 'x'");
            }
            delete[] values;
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
