#include "kit/memory_fault.h"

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

#else

namespace {

// The call that a fault in guarded memory ends, innermost first.
struct Armed {
    sigjmp_buf jump;
    Armed* outer;
};

Armed* armed = nullptr;
guarded::FaultRecord caught;
struct sigaction previousSegv;
struct sigaction previousBus;
bool installed = false;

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

void onFault(int signal, siginfo_t* info, void* context) {
    if (armed != nullptr && guarded::locate(info->si_addr, accessOf(context), caught)) {
        siglongjmp(armed->jump, 1);
    }
    passOn(signal, info, context);
}

void install() {
    if (installed) {
        return;
    }
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    // Not blocked while it runs, so that the jump out of it leaves the
    // signal mask as it was; on the signal stack where there is one, so that
    // a panel out of stack still reaches the handler of its death.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    installed = true;
}

}  // namespace

bool callCatchingFaults(void (*call)(void*), void* context, std::string& finding) {
    if (!guarded::inUse()) {
        call(context);
        return true;
    }
    install();
    Armed here;
    here.outer = armed;
    if (sigsetjmp(here.jump, 0) != 0) {
        armed = here.outer;
        // The words are the host's, not blocks of the panel's.
        allocations::HostTurn hostTurn;
        finding = guarded::describe(caught);
        return false;
    }
    armed = &here;
    call(context);
    armed = here.outer;
    return true;
}

#endif

}  // namespace vorn::kit
