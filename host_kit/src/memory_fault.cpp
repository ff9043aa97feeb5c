#include "kit/memory_fault.h"

#include <atomic>
#include <cstdint>

#include "fault_signals.h"
#include "guarded_pages.h"
#include "kit/panel_allocations.h"

#if !defined(_WIN32)
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#endif

namespace vorn::kit {

#if defined(_WIN32)

bool callCatchingFaults(void (*call)(void*), void* context, std::string&) {
    call(context);
    return true;
}

namespace faultsignals {

bool kept(int) noexcept {
    return false;
}
void refused(int, const char*) noexcept {}
std::vector<std::string> takeBreaches() {
    return {};
}

}  // namespace faultsignals

#else

namespace {

// The calls that a fault in guarded memory ends, outermost first, with how
// many are open. They lie outside the stack: a panel that overruns a buffer
// there destroys what lies above it, and a jump through a destroyed record
// would land in the fault again, for ever.
constexpr int kMostArmed = 16;
sigjmp_buf armedJumps[kMostArmed];
int armedCount = 0;
guarded::FaultRecord caught;
bool caughtOverflow = false;  // the fault caught is the end of the stack
struct sigaction previousSegv;
struct sigaction previousBus;
bool installed = false;

// A fault this near the stack pointer is the end of the stack: what a call
// that goes too deep meets first.
constexpr std::uintptr_t kStackEndZone = 64 * 1024;

// The signals whose handlers the host keeps, and what a panel asked of
// each (the function it asked with, and how often) since the last look.
constexpr int kKeptSignals[] = {SIGSEGV, SIGBUS};
std::atomic<const char*> refusedHow[2] = {};
std::atomic<int> refusedCount[2] = {};

int keptIndex(int signal) noexcept {
    for (int i = 0; i < 2; ++i) {
        if (kKeptSignals[i] == signal) {
            return i;
        }
    }
    return -1;
}

guarded::Access accessOf(void* context) {
#if defined(REG_ERR)
    // Bit 1 of the page-fault error code is set for a write.
    const auto* machine = static_cast<const ucontext_t*>(context);
    return (machine->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? guarded::Access::write
                                                          : guarded::Access::read;
#else
    (void)context;
    return guarded::Access::unknown;
#endif
}

// A fault that is not the panel's goes where it went before: the earlier
// handler (a sanitizer's), or the default action once the handler returns.
void passOn(int signal, siginfo_t* info, void* context) {
    struct sigaction& previous = signal == SIGSEGV ? previousSegv : previousBus;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        sigaction(signal, &previous, nullptr);
    } else {
        previous.sa_handler(signal);
    }
}

// The stack pointer of the interrupted code; 0 where it cannot be read.
std::uintptr_t stackPointerOf(void* context) {
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(REG_RSP)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RSP]);
#elif defined(REG_ESP)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_ESP]);
#else
    (void)machine;
    return 0;
#endif
}

// Whether a fault at `address` is the end of the stack of the interrupted
// code: the handler runs on a stack of its own, or not at all.
bool atStackEnd(const void* address, void* context) {
    const std::uintptr_t stack = stackPointerOf(context);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return stack != 0 && at + kStackEndZone > stack && at < stack + kStackEndZone;
}

void onFault(int signal, siginfo_t* info, void* context) {
    if (armedCount > 0 && guarded::locate(info->si_addr, accessOf(context), caught)) {
        siglongjmp(armedJumps[armedCount - 1], 1);
    }
    if (armedCount > 0 && signal == SIGSEGV && atStackEnd(info->si_addr, context)) {
        caughtOverflow = true;
        siglongjmp(armedJumps[armedCount - 1], 1);
    }
    passOn(signal, info, context);
}

struct sigaction hostAction() {
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    // Not blocked while it runs, so that the jump out of it leaves the
    // signal mask as it was; on the signal stack where there is one, so that
    // a panel out of stack still reaches the handler of its death.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return action;
}

void install() {
    if (installed) {
        return;
    }
    const struct sigaction action = hostAction();
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    installed = true;
}

const char* signalName(int signal) {
    return signal == SIGSEGV ? "SIGSEGV" : "SIGBUS";
}

const char* const kKeptRule =
    ", where the host keeps its own, which catches the panel's touches of host memory and the end "
    "of its stack; the host keeps its own in place";

// The words of a change the panel asked for, if there was one.
void addRefusal(int index, std::vector<std::string>& breaches) {
    const int count = refusedCount[index].exchange(0);
    if (count == 0) {
        return;
    }
    breaches.push_back(std::string("the panel asked to set a handler of its own for ") +
                       signalName(kKeptSignals[index]) + " (with " + refusedHow[index].load() +
                       "()" + (count > 1 ? ", " + std::to_string(count) + " times" : "") + ")" +
                       kKeptRule);
}

// The handler of a kept signal that the panel changed behind the host's
// back, put back.
void putBackIfChanged(int index, std::vector<std::string>& breaches) {
    struct sigaction now = {};
    const int signal = kKeptSignals[index];
    if (sigaction(signal, nullptr, &now) != 0 ||
        ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == onFault)) {
        return;
    }
    const struct sigaction action = hostAction();
    sigaction(signal, &action, nullptr);
    breaches.push_back(std::string("the panel changed the handler of ") + signalName(signal) +
                       " behind the C library's functions" + kKeptRule);
}

}  // namespace

namespace faultsignals {

bool kept(int signal) noexcept {
    return installed && keptIndex(signal) >= 0;
}

void refused(int signal, const char* how) noexcept {
    const int index = keptIndex(signal);
    if (index >= 0) {
        refusedHow[index] = how;
        ++refusedCount[index];
    }
}

std::vector<std::string> takeBreaches() {
    std::vector<std::string> breaches;
    if (!installed) {
        return breaches;
    }
    for (int index = 0; index < 2; ++index) {
        addRefusal(index, breaches);
        putBackIfChanged(index, breaches);
    }
    return breaches;
}

}  // namespace faultsignals

bool callCatchingFaults(void (*call)(void*), void* context, std::string& finding) {
    install();
    if (armedCount == kMostArmed) {
        call(context);
        return true;
    }
    if (sigsetjmp(armedJumps[armedCount], 0) != 0) {
        --armedCount;
        // The words are the host's, not blocks of the panel's.
        allocations::HostTurn hostTurn;
        finding = caughtOverflow ? std::string(
                                       "the panel overran its stack: a call went deeper "
                                       "than the stack of the host's thread allows")
                                 : guarded::describe(caught);
        caughtOverflow = false;
        return false;
    }
    ++armedCount;
    call(context);
    --armedCount;
    return true;
}

#endif

}  // namespace vorn::kit
