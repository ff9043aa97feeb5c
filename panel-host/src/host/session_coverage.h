// What a session exercised of what the panel may meet: each control of the
// facility pressed and each list picked, each form of a host command the
// panel sent, each callback reason delivered, each parent query of the
// facility (and any other) asked, and each timer the panel started ticked.
// One observer of the session gathers it all (host/session_observer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/facility.h"
#include "host/session_observer.h"

namespace vorn::panelhost {

// What an item of the coverage is.
enum class CoverageKind { control, list, command, reason, query, timer };

// One thing the session may exercise, and how often it did.
struct CoverageItem {
    CoverageKind kind = CoverageKind::control;
    std::string name;  // "PANEL ID", a command form "ET N N", "4 TIMER", a query's text, a timer id
    std::uint64_t count = 0;
};

class SessionCoverage : public SessionObserver {
  public:
    explicit SessionCoverage(const Facility& facility);

    void delivered(const HostEvent& event) override;
    void calledBack(int reason) override;
    void sent(const std::vector<std::string>& commands) override;

    // Every item, those never exercised first; by kind and then in the
    // facility's order, the host command set's and the reasons' within each.
    std::vector<CoverageItem> items() const;

  private:
    void add(CoverageKind kind, const std::string& name);
    // Counts the item, added first where `anyName` lets one be named as it
    // comes (a query the facility does not name, a timer).
    void count(CoverageKind kind, const std::string& name, bool anyName);
    void button(const event::Button& button);

    std::vector<CoverageItem> items_;
    std::map<std::pair<CoverageKind, std::string>, std::size_t> where_;  // in items_
};

}  // namespace vorn::panelhost
