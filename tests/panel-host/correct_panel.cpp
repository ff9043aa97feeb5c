// A panel library that keeps the plug-in contract in ways of its own, so that
// validate is shown to pass a correct panel that is not Korvel: it is built
// on no framework, shows its layout under a panel number other than "1"
// where it is told to, joins a Windows folder with a backslash, and gives its
// answer blocks from the allocator CORRECT_PANEL_STYLE names: "new" (new[]
// and delete[]), "malloc" (malloc and free), "strdup" (strdup and free),
// "pool" (blocks of a pool of its own, each back in the pool at its
// hand-back, the pool freed with the panel), "slab" (pieces of one malloc'd
// slab, the slab freed with the panel) or "deferred" (new[], each block
// freed a few hand-backs after its own, the last ones with the panel).
// CORRECT_PANEL_NUMBER is its panel ("1" unless set).
//
// What it does: it looks up its router and its list's name table, shows its
// layout, asks for its alarm controls, and registers for and polls its
// destinations. A pick in its list routes the entry's source to destination
// 5 and starts a timer that clears the pick; "Mute" toggles a statesheet; an
// alarm value goes to the control it came on; the router's revertives are
// shown on "dest_N". "Clock" starts timer 2, of a second, which shows each
// tick on "clock" until "Clock" stops it. It answers "_events" and
// "return=Mute", worked out on a thread of its own that it waits for (which
// never calls the host).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
#include "vorn/panel_entry.h"

namespace {

enum class Style { newArray, malloc, strdup, pool, slab, deferred };

Style styleNamed() {
    const char* style = std::getenv("CORRECT_PANEL_STYLE");
    const std::string name = style == nullptr ? "" : style;
    const std::pair<const char*, Style> kStyles[] = {{"malloc", Style::malloc},
                                                     {"strdup", Style::strdup},
                                                     {"pool", Style::pool},
                                                     {"slab", Style::slab},
                                                     {"deferred", Style::deferred}};
    for (const auto& [word, style] : kStyles) {
        if (name == word) {
            return style;
        }
    }
    return Style::newArray;
}

// Answer blocks of a fixed size, each handed out while free: a pool of
// blocks allocated one by one as they are first wanted, or the pieces of
// one slab. A longer answer, or one with every block out, gets a block of
// its own (new[]).
class BlockStore {
  public:
    static constexpr std::size_t kBlockBytes = 256;
    static constexpr std::size_t kBlocks = 4;

    explicit BlockStore(bool slab) : slab_(slab) {}
    ~BlockStore() {
        if (slab_) {
            std::free(blocks_[0]);
        } else {
            for (char* block : blocks_) {
                delete[] block;
            }
        }
    }
    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;

    char* take(std::size_t size) {
        for (std::size_t i = 0; i < kBlocks && size <= kBlockBytes; ++i) {
            if (!out_[i]) {
                out_[i] = true;
                return blockAt(i);
            }
        }
        return new char[size];
    }
    void give(char* block) {
        for (std::size_t i = 0; i < kBlocks; ++i) {
            if (blocks_[i] == block && out_[i]) {
                out_[i] = false;
                return;
            }
        }
        delete[] block;
    }

  private:
    char* blockAt(std::size_t i) {
        if (blocks_[i] == nullptr && slab_) {
            auto* slab = static_cast<char*>(std::malloc(kBlockBytes * kBlocks));
            for (std::size_t piece = 0; piece < kBlocks; ++piece) {
                blocks_[piece] = slab + piece * kBlockBytes;
            }
        } else if (blocks_[i] == nullptr) {
            blocks_[i] = new char[kBlockBytes];
        }
        return blocks_[i];
    }

    bool slab_;
    std::array<char*, kBlocks> blocks_ = {};
    std::array<bool, kBlocks> out_ = {};
};

std::string panelNamed() {
    const char* number = std::getenv("CORRECT_PANEL_NUMBER");
    return number == nullptr || *number == '\0' ? std::string("1") : std::string(number);
}

// A text as a quoted argument of a command: the host's language has no
// escape, so a quote of the text goes as a grave accent.
std::string quoted(const std::string& text) {
    std::string argument = "'";
    for (const char c : text) {
        argument += c == '\'' ? '`' : c;
    }
    return argument + "'";
}

// The number a whole text holds, or -1.
long numberIn(const std::string& text) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' || number < 0 || number > 100000 ? -1 : number;
}

class CorrectPanel : public vorn_client_callback {
  public:
    CorrectPanel(PanelHost* host, const char* folder)
        : host_(host), style_(styleNamed()), panel_(panelNamed()), store_(style_ == Style::slab) {
        router_ = deviceOf("SD 'Bay Router'");
        names_ = deviceOf("SD 'Bay Names'");
        const std::string folderText = folder == nullptr ? "" : folder;
        const char joint = folderText.find('\\') != std::string::npos ? '\\' : '/';
        send("PS " + quoted(panel_) + " " +
             quoted(folderText.empty() ? "bay.layout" : folderText + joint + "bay.layout"));
        handBack(send("XI " + quoted(panel_) + " 'alm_'"));
        send("RR " + std::to_string(router_) + " 1 8");
        send("RP " + std::to_string(router_) + " 1 8");
    }

    ~CorrectPanel() override {
        for (char* block : handedBack_) {
            delete[] block;
        }
        send("ET 1");
        send("RU " + std::to_string(router_));
        send("AS");
    }

    char* callback(void* data, int reason) override {
        switch (reason) {
            case BUTTON:
                button(*static_cast<const ButtonRecord*>(data));
                return nullptr;
            case REVERTIVE:
                revertive(*static_cast<const RevertiveRecord*>(data));
                return nullptr;
            case TIMER:
                if (reinterpret_cast<std::intptr_t>(data) == 1) {
                    send("ET 1");
                    send("TP 'select=-1' " + quoted(panel_) + " 'Picker'");
                } else if (reinterpret_cast<std::intptr_t>(data) == 2 && clockRuns_) {
                    send("TP " + quoted("text=" + std::to_string(++ticks_)) + " " + quoted(panel_) +
                         " 'clock'");
                }
                return nullptr;
            case PARENT_QUERY: {
                std::string text;
                std::thread worker([&] { text = answer(static_cast<const char*>(data)); });
                worker.join();
                return block(text);
            }
            case RELEASE_TEXT:
                release(static_cast<char*>(data));
                return nullptr;
            default:
                return nullptr;
        }
    }

  private:
    const char* send(const std::string& command) {
        return host_ == nullptr ? nullptr : host_->call(command.c_str(), COMMAND);
    }
    void handBack(const char* reply) {
        if (host_ != nullptr && reply != nullptr) {
            host_->call(reply, RELEASE);
        }
    }

    // The device number an instance query answers, 0 for none.
    int deviceOf(const std::string& query) {
        const char* reply = send(query);
        const int device = reply == nullptr ? 0 : std::atoi(reply);
        handBack(reply);
        return device;
    }

    void button(const ButtonRecord& record) {
        if (panel_ != record.panel) {
            return;
        }
        const std::string id = record.id;
        const std::string command = record.parsedCommand->command;
        const std::string value = record.parsedCommand->value;
        if (id == "Picker" && command == "index") {
            pick(numberIn(value));
        } else if (id == "Mute" && command.empty()) {
            muted_ = !muted_;
            send("TP " + quoted(std::string("statesheet=") + (muted_ ? "On" : "Off")) + " " +
                 quoted(panel_) + " 'Mute'");
        } else if (id == "Clock" && command.empty()) {
            clockRuns_ = !clockRuns_;
            send(clockRuns_ ? "ET 2 1000" : "ET 2");
        } else if (command == "alarm") {
            send("TP " + quoted("alarm=" + value) + " " + quoted(panel_) + " " + quoted(id));
        }
    }

    void pick(long entry) {
        if (entry < 0 || host_ == nullptr) {
            return;
        }
        // A name query's reply goes back in every case, null or not.
        const char* reply = send("RN " + std::to_string(names_) + " 0 " + std::to_string(entry));
        const long source = reply == nullptr ? -1 : numberIn(reply);
        host_->call(reply, RELEASE);
        if (source >= 0) {
            send("RC " + std::to_string(router_) + " " + std::to_string(source) + " 5 ',' 0");
            send("ET 1 250");
        }
    }

    void revertive(const RevertiveRecord& record) {
        if (record.device == router_) {
            send("TP " + quoted(std::string("text=") + record.text) + " " + quoted(panel_) + " " +
                 quoted("dest_" + std::to_string(record.index)));
        }
    }

    std::string answer(const char* query) const {
        const std::string text = query == nullptr ? "" : query;
        if (text == "_events") {
            return "button,revertive,timer";
        }
        if (text == "return=Mute") {
            return muted_ ? "on" : "off";
        }
        return std::string();
    }

    // An answer block from the panel's allocator; none for no answer.
    char* block(const std::string& answer) {
        if (answer.empty()) {
            return nullptr;
        }
        switch (style_) {
            case Style::malloc: {
                auto* block = static_cast<char*>(std::malloc(answer.size() + 1));
                if (block != nullptr) {
                    std::memcpy(block, answer.c_str(), answer.size() + 1);
                }
                return block;
            }
            case Style::strdup:
                return strdup(answer.c_str());
            case Style::pool:
            case Style::slab: {
                char* block = store_.take(answer.size() + 1);
                std::memcpy(block, answer.c_str(), answer.size() + 1);
                return block;
            }
            case Style::newArray:
            case Style::deferred:
                break;
        }
        char* block = new char[answer.size() + 1];
        std::memcpy(block, answer.c_str(), answer.size() + 1);
        return block;
    }

    void release(char* block) {
        if (style_ == Style::pool || style_ == Style::slab) {
            store_.give(block);
        } else if (style_ == Style::deferred) {
            // Freed a few hand-backs later.
            handedBack_.push_back(block);
            if (handedBack_.size() > kDeferredBlocks) {
                delete[] handedBack_.front();
                handedBack_.pop_front();
            }
        } else if (style_ == Style::newArray) {
            delete[] block;
        } else {
            std::free(block);
        }
    }

    static constexpr std::size_t kDeferredBlocks = 4;

    PanelHost* host_;
    Style style_;
    std::string panel_;
    int router_ = 0;
    int names_ = 0;
    bool muted_ = false;
    bool clockRuns_ = false;
    int ticks_ = 0;
    BlockStore store_;
    std::deque<char*> handedBack_;  // deferred: handed back, not yet freed
};

}  // namespace

vorn_client_callback* load_vorn_client_script(PanelHost* host, const char* folder) {
    return new CorrectPanel(host, folder);
}
