// One who watches a session: it sees each host event as it reaches the
// panel, each call of callback() by its reason, and the commands the panel
// sent in each event at the top, in order. The session tells it; what it
// makes of them is its own (host/session_coverage.h).
#pragma once

#include <string>
#include <vector>

#include "host/host_event.h"

namespace vorn::panelhost {

class SessionObserver {
  public:
    virtual ~SessionObserver() = default;
    virtual void delivered(const HostEvent& event) = 0;
    virtual void calledBack(int reason) = 0;
    virtual void sent(const std::vector<std::string>& commands) = 0;
};

}  // namespace vorn::panelhost
