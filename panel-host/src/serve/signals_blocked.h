// While it lives, threads started take no signal: those are for the thread
// that waits for them (serve's stop signals).
#pragma once

#include <signal.h>

namespace vorn::panelhost {

class SignalsBlocked {
  public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

}  // namespace vorn::panelhost
