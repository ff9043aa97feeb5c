// A host that answers every command from a fixed table and does nothing
// else, so that what a benchmark measures is the panel's own work.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/panel_host.h"

namespace vorn::bench {

struct FixedAnswer {
    const char* command;  // the whole command text, or its start when `prefix`
    const char* reply;    // null: the host has no answer
    bool prefix;
};

class FixedHost final : public PanelHost {
  public:
    // Commands that no entry matches get `otherwise`. The texts of the table
    // must outlive the host.
    FixedHost(std::vector<FixedAnswer> answers, const char* otherwise);

    void reserved() override {}
    const char* call(const char* text, int code) override;

    // While `log` is set, each call is written down in it, as "COMMAND text"
    // or "RELEASE text" ("RELEASE null" for a null reply). Used only outside
    // the timed loops, to check that two ways of doing the same work send the
    // same texts.
    void record(std::vector<std::string>* log) noexcept { log_ = log; }

  private:
    struct Entry {
        FixedAnswer answer;
        std::size_t length;
    };
    // The entries of one command name (its two letters), so that a command
    // is compared only with the texts of its own name.
    struct Name {
        unsigned int letters;
        std::vector<Entry> entries;
    };

    static unsigned int lettersOf(const char* text) noexcept;
    // Kept out of call(), so that answering stays a few instructions.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void
    writeDown(const char* text, int code);

    std::vector<Name> names_;
    const char* otherwise_;
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace vorn::bench
