#include "host/other_process_calls.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

// The most bytes of each call's words that are kept.
constexpr std::size_t kWordsBytes = 480;

// What the processes share: how many calls were left, whether the words of
// each kept one are whole, and the words.
struct Shared {
    std::atomic<int> hosts;  // of the host's process
    std::atomic<std::uint32_t> left;
    std::atomic<std::uint32_t> whole[kOtherProcessCallsKept];
    char words[kOtherProcessCallsKept][kWordsBytes];
};

Shared* shared = nullptr;
std::uint32_t taken = 0;  // the host's process's own: the calls it has taken

}  // namespace

long thisProcess() noexcept {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

void hostBegins() {
#if !defined(_WIN32)
    if (shared == nullptr) {
        void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        shared = new (memory) Shared{};
    }
    ++shared->hosts;
#endif
}

void hostEnds() noexcept {
    if (shared != nullptr) {
        --shared->hosts;
    }
}

bool leaveForTheHost(const std::string& words) noexcept {
    if (shared == nullptr || shared->hosts.load() == 0) {
        return false;
    }
    const std::uint32_t at = shared->left.fetch_add(1);
    if (at < kOtherProcessCallsKept) {
        const std::size_t size = words.size() < kWordsBytes ? words.size() : kWordsBytes - 1;
        std::memcpy(shared->words[at], words.data(), size);
        shared->words[at][size] = '\0';
        shared->whole[at].store(1);
    }
    return true;
}

std::vector<std::string> takeOtherProcessCalls() {
    std::vector<std::string> calls;
    if (shared == nullptr) {
        return calls;
    }
    const std::uint32_t left = shared->left.load();
    for (; taken < left && taken < kOtherProcessCallsKept && shared->whole[taken].load() != 0;
         ++taken) {
        calls.emplace_back(shared->words[taken]);
    }
    if (taken >= kOtherProcessCallsKept && left > taken) {
        calls.push_back("and " + std::to_string(left - taken) +
                        " more calls into the host from other processes");
        taken = left;
    }
    return calls;
}

}  // namespace vorn::panelhost
