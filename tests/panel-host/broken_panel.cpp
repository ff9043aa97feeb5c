// A panel library that breaks the plug-in contract on purpose, to show that
// panel-host catches each breach. The environment variable
// BROKEN_PANEL_FAULT names the one fault it commits (other_broken_panel, a
// second build of it, reads OTHER_BROKEN_PANEL_FAULT, so that two builds
// commit faults of their own in one run); apart from that it
// behaves: it hands back what it must, answers parent queries with a block
// it frees when the host hands it back, and sends AS at teardown. Its
// faults of the host's memory touch what the host lends it (replies,
// records, query texts) as a careless panel would: a write where it means
// to read, a read once the text is no longer its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "time_limits.h"
#include "vorn/callback_reason.h"
#include "vorn/event_records.h"
#include "vorn/panel_entry.h"

#ifndef BROKEN_PANEL_FAULT_VARIABLE
#define BROKEN_PANEL_FAULT_VARIABLE "BROKEN_PANEL_FAULT"
#endif

namespace {

std::string faultNamed() {
    const char* fault = std::getenv(BROKEN_PANEL_FAULT_VARIABLE);
    return fault == nullptr || *fault == '\0' ? std::string("keep-reply") : std::string(fault);
}

// Panels built by the library so far, for the fault that counts them in a
// flag of the library's own.
int panelsBuilt = 0;

// The host object of the panel destroyed last, kept by the faults that call
// through it afterwards.
PanelHost* destroyedHost = nullptr;

// The host object of the last panel built, which the library calls once
// more as it is unloaded (call-at-exit).
PanelHost* lastHost = nullptr;
struct CallAtExit {
    ~CallAtExit() {
        if (lastHost != nullptr && faultNamed() == "call-at-exit") {
            lastHost->call("RU 1", COMMAND);
        }
    }
} callAtExit;

#if defined(__linux__)
// The panel's own handler of SIGSEGV, which ends the process quietly.
void quietExit(int) {
    _exit(0);
}
#endif

// Calls itself, through a pointer the compiler cannot follow, until the
// stack runs out.
int recurse(int depth);
int (*volatile deeper)(int) = recurse;
int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return frame[0] + deeper(depth + 1);
}

// Throws out of the destructor that calls it, through a pointer the
// compiler cannot follow, as a panel whose teardown calls what throws.
void throwOut() {
    throw std::runtime_error("broken panel: thrown out of the destructor");
}
void (*volatile throwsOut)() = throwOut;

// Makes a folder of its own in the working folder and moves the process
// there (chdir), as a panel that changes the working folder does.
void moveToAFolderOfItsOwn() {
    static bool moved = false;
    if (moved) {
        return;
    }
    moved = true;
#if defined(_WIN32)
    _mkdir("moved-by-the-panel");
    [[maybe_unused]] const int changed = _chdir("moved-by-the-panel");
#else
    mkdir("moved-by-the-panel", 0777);
    [[maybe_unused]] const int changed = chdir("moved-by-the-panel");
#endif
}

// Whether `count` bytes from `at` are printable ASCII: text, not a pointer.
bool printable(const char* at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (at[i] < 0x20 || at[i] > 0x7e) {
            return false;
        }
    }
    return true;
}

class BrokenPanel : public vorn_client_callback {
  public:
    BrokenPanel(PanelHost* host, const char* folder) : host_(host), fault_(faultNamed()) {
        if (fault_ == "rewrite-folder" && folder != nullptr) {
            // Turns a Windows folder into one with slashes, in the host's text.
            for (char* c = const_cast<char*>(folder); *c != '\0'; ++c) {
                if (*c == '\\') {
                    *c = '/';
                }
            }
        }
        // Asks which controls panel 1 has; the host always answers this.
        const char* reply = send("XI '1' ''");
        if (fault_ != "keep-reply") {
            handBack(reply);
        }
        if (fault_ == "read-after-release-at-start" && reply != nullptr && reply[0] == ',') {
            send("TP 'text=several' '1' 'x'");
        } else if (fault_ == "counted-start") {
            send(("TP 'text=" + std::to_string(++panelsBuilt) + "' '1' 'x'").c_str());
        } else if (fault_ == "timer-flood") {
            send("ET 1 1");
        } else if (fault_ == "dead-host-at-start" && destroyedHost != nullptr) {
            destroyedHost->call("TP 'text=from a dead host' '1' 'x'", COMMAND);
        } else if (fault_ == "own-segv-handler") {
#if defined(__linux__)
            signal(SIGSEGV, quietExit);
#endif
        }
        lastHost = host_;
        folder_ = folder;
        if (fault_ == "chdir") {
            moveToAFolderOfItsOwn();
        }
    }

    ~BrokenPanel() override {
        destroyedHost = host_;
        if (fault_ == "no-as") {
            return;
        }
        send("AS");
        if (fault_ == "after-as") {
            send("RU 1");
        }
        if (fault_ == "throw-in-destructor") {
            throwsOut();
        } else if (fault_ == "exit-zero-in-destructor") {
            std::exit(0);
        }
    }

    char* callback(void* data, int reason) override {
        if (fault_ == "changing-answer" && lastAnswer_ != nullptr) {
            lastAnswer_[0] = 'y';
        }
        ++calls_;
        if (fault_ == "hang-at-5000" && calls_ == 5000) {
            // A table that fills up at last.
            volatile bool forever = true;
            while (forever) {
            }
        }
        if (fault_ == "leak-every-1000" && calls_ % 1000 == 0) {
            // Remembers something of every thousandth event, and forgets it.
            new std::string(100, 'k');
        }
        switch (reason) {
            case BUTTON:
                if (fault_ == "crash-on-panel-2" &&
                    std::strcmp(static_cast<const ButtonRecord*>(data)->panel, "2") == 0) {
                    crash();
                }
                button();
                return nullptr;
            case REVERTIVE:
                return revertive(static_cast<char*>(data));
            case TIMER:
                timer();
                return nullptr;
            case PARENT_QUERY:
                return answer(static_cast<char*>(data));
            case RELEASE_TEXT:
                if (data == lastAnswer_) {
                    lastAnswer_ = nullptr;
                }
                if (fault_ == "malloc-answer-without-nul") {
                    std::free(data);
                } else if (fault_ != "leak-answer" && fault_ != "leak-malloc-answer") {
                    delete[] static_cast<char*>(data);
                }
                return nullptr;
            default:
                return nullptr;
        }
    }

  private:
    static void crash() {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }

    void timer() {
        if (fault_ == "hang-on-timer") {
            volatile bool forever = true;
            while (forever) {
            }
        } else if (fault_ == "slow-timer") {
            // Slow, but it returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else if (fault_ == "slow-timer-on-button") {
            // Each tick takes a while, so that a long tick takes long.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (fault_ == "slow-tick" && !sleptOnATick_) {
            // Its first tick keeps the host busy ten times as long as
            // validate allows, in the build under test.
            sleptOnATick_ = true;
            std::this_thread::sleep_for(vorn::test::scaled(std::chrono::milliseconds(1000)));
        } else if (fault_ == "timer-flood") {
            // A new timer at every tick.
            send(("ET " + std::to_string(++timers_) + " 1").c_str());
        }
    }

    char* revertive(char* record) {
        char* text = record + vorn::kRevertiveTextOffset;
        if (fault_ == "smash-stack") {
            // Copies the text into a buffer far too small, over the frames of
            // the host that called it.
            char buffer[16];
            void* (*volatile fill)(void*, int, std::size_t) = std::memset;
            fill(buffer, 'x', std::size_t(1) << 20);
            return nullptr;
        }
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
        if (fault_ == "answer-on-stack") {
            // The answer made where it is made, on the stack.
            char onStack[] = "answer";
            char* volatile escaped = onStack;
            return escaped;
        }
        const char* text = fault_ == "empty-answer" ? "" : "answer";
        const std::size_t length = std::strlen(text);
        if (fault_ == "leak-malloc-answer") {
            return strdup(text);
        }
        if (fault_ == "malloc-answer-without-nul") {
            auto* block = static_cast<char*>(std::malloc(length));
            std::memcpy(block, text, length);
            return block;
        }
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
        if (fault_ == "slow-timer-on-button") {
            send("ET 1 1000");
        } else if (fault_ == "double-release") {
            const char* reply = send("RN 1 0 1");
            host_->call(reply, RELEASE);
            host_->call(reply, RELEASE);
        } else if (fault_ == "release-ignored") {
            host_->call(send("PS '1' 'broken.vorn_ui'"), RELEASE);
        } else if (fault_ == "bad-code") {
            host_->call("TP 'text=x' '1' 'x'", 3);
        } else if (fault_ == "crash-on-button") {
            crash();
        } else if (fault_ == "call-from-thread") {
            // Work handed to a thread of the panel's, which sends its command
            // from there; the panel waits for it.
            std::thread worker([this] {
#if defined(__linux__)
                pthread_setname_np(pthread_self(), "broken-worker");
#endif
                send("TP 'text=from a thread' '1' 'x'");
            });
            worker.join();
        } else if (fault_ == "exit-on-button") {
            // Ends the host process with the status a failed check gives,
            // but without a word on standard output.
            std::fputs("broken panel: leaving the host\n", stderr);
            std::exit(1);
        } else if (fault_ == "exit-zero-on-button") {
            std::exit(0);
        } else if (fault_ == "double-free") {
            // Frees a block, and frees it again.
            char* volatile block = static_cast<char*>(std::malloc(24));
            std::free(block);
            std::free(block);
        } else if (fault_ == "free-reply") {
            // Frees the host's reply as if it were a block of its own.
            std::free(const_cast<char*>(send("XI '1' ''")));
        } else if (fault_ == "stray-write") {
            strayWrite();
        } else if (fault_ == "chdir") {
            // Having moved away as it was built, writes into a reply, which
            // fails the check.
            char* reply = const_cast<char*>(send("XI '1' ''"));
            reply[0] = '*';
            handBack(reply);
        } else if (fault_ == "malformed") {
            send("TP 'text=unclosed");
        } else if (fault_ == "unknown-command") {
            send("ZZ 1");
        } else if (fault_ == "raw-quote") {
            // A text with a quote of its own, put between quotes as it is.
            send("TP 'text=it's' '1' 'x'");
        } else if (fault_ == "dead-host-on-button" && destroyedHost != nullptr) {
            destroyedHost->call("TP 'text=from a dead host' '1' 'x'", COMMAND);
        } else if (fault_ == "kept-folder" && folder_ != nullptr) {
            // Reads the folder it was given, long after the factory.
            send((std::string("TP 'text=") + folder_ + "' '1' 'x'").c_str());
        } else if (fault_ == "stack-overflow") {
            recurse(0);
        } else if (fault_ == "call-from-fork") {
            callFromFork();
        } else {
            touchReply();
        }
    }

    // A child process of the panel's that calls the host it was copied
    // with; the panel waits for it.
    void callFromFork() {
#if defined(__linux__)
        const pid_t child = fork();
        if (child == 0) {
            send("RU 0");
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
#endif
    }

    // Ends the text in the blocks it freed at its last button event, where
    // they now hold text (the host's, should the allocator have handed them
    // out again: text, not a pointer), with a NUL, as a panel that keeps
    // pointers past their blocks' lives; frees new ones for the next event.
    // At its fifth such event it also writes into a reply, which fails the
    // check, and writes nowhere after it.
    void strayWrite() {
        if (strayWrites_ == 5) {
            return;
        }
        for (char* freed : freed_) {
            if (freed != nullptr && printable(freed + 16, 2)) {
                freed[16] = '\0';
            }
        }
        // Blocks of the sizes of short lines of text, a few of each.
        for (std::size_t i = 0; i < kStrayBlocks; ++i) {
            freed_[i] = new char[24 + 8 * (i % 6)];
        }
        for (char* block : freed_) {
            delete[] block;
        }
        if (++strayWrites_ == 5) {
            char* reply = const_cast<char*>(send("XI '1' ''"));
            reply[0] = '*';
            handBack(reply);
        }
    }

    // The faults on a reply: the host answers "XI '1' ''" always.
    void touchReply() {
        if (fault_ == "write-reply" || fault_ == "own-segv-handler") {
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
    int timers_ = 1;
    bool sleptOnATick_ = false;
    static constexpr std::size_t kStrayBlocks = 18;
    char* freed_[kStrayBlocks] = {};  // of stray-write
    int strayWrites_ = 0;
    const char* folder_ = nullptr;  // as the factory gave it, read by kept-folder alone
    int calls_ = 0;
};

}  // namespace

vorn_client_callback* load_vorn_client_script(PanelHost* host, const char* folder) {
    return new BrokenPanel(host, folder);
}
