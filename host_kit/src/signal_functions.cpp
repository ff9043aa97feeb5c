// The program's own sigaction and signal (and signal's other names), which
// a panel library binds to as it does to the program's allocation
// functions: each passes the call on to the C library's, but for a change
// of a signal whose handler the host keeps (fault_signals.h), asked from
// outside this program's own code (a panel, a library it brings), which is
// refused and told of: the panel is told it succeeded, and the host's
// handler stays in place.
#include <dlfcn.h>
#include <signal.h>

#include "fault_signals.h"

namespace {

using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
using Signal = sighandler_t (*)(int, sighandler_t);

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Whether the code at `caller` lies in this program's own file.
bool fromThisProgram(const void* caller) {
    Dl_info caller_info = {};
    Dl_info own_info = {};
    static const int own = 0;
    return dladdr(caller, &caller_info) != 0 && dladdr(&own, &own_info) != 0 &&
           caller_info.dli_fbase == own_info.dli_fbase;
}

// Whether the change of `signal`'s handler, asked from `caller`, is refused.
bool refusing(int number, bool changes, const void* caller, const char* how) {
    if (!changes || !vorn::kit::faultsignals::kept(number) || fromThisProgram(caller)) {
        return false;
    }
    vorn::kit::faultsignals::refused(number, how);
    return true;
}

sighandler_t changedSignal(const char* how, int number, sighandler_t handler, const void* caller) {
    if (refusing(number, true, caller, how)) {
        struct sigaction now = {};
        next<Sigaction>("sigaction")(number, nullptr, &now);
        return now.sa_handler;
    }
    return next<Signal>(how)(number, handler);
}

}  // namespace

#define VORN_SIGNAL_FUNCTION __attribute__((visibility("default")))

extern "C" {

VORN_SIGNAL_FUNCTION int sigaction(int number, const struct sigaction* action,
                                   struct sigaction* before) noexcept {
    if (refusing(number, action != nullptr, __builtin_return_address(0), "sigaction")) {
        return before == nullptr ? 0 : next<Sigaction>("sigaction")(number, nullptr, before);
    }
    return next<Sigaction>("sigaction")(number, action, before);
}

VORN_SIGNAL_FUNCTION sighandler_t signal(int number, sighandler_t handler) noexcept {
    return changedSignal("signal", number, handler, __builtin_return_address(0));
}

VORN_SIGNAL_FUNCTION sighandler_t bsd_signal(int number, sighandler_t handler) noexcept {
    return changedSignal("bsd_signal", number, handler, __builtin_return_address(0));
}

VORN_SIGNAL_FUNCTION sighandler_t sysv_signal(int number, sighandler_t handler) noexcept {
    return changedSignal("sysv_signal", number, handler, __builtin_return_address(0));
}

}  // extern "C"
