/*
 * Blocks every signal for the current thread, whose mask new threads inherit, and later restores
 * the earlier mask.
 */
#include "serve/signals_blocked.h"

#include <pthread.h>

namespace vorn::panelhost {

SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
}

SignalsBlocked::~SignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace vorn::panelhost
