// The group alarm actions: "ActionAll" and "AckAll" over every "alm_"
// control of panel "1".
#include <cstdint>

#include "alarm_control.h"
#include "vorn/vorn_script_helper.h"

namespace {

const char* const kAlarmPattern = "alm_";

}  // namespace

bool vorn_script_helper::interceptAlarmGroup(const ButtonEvent& event) {
    const vorn_string id = event.id();
    if (id == "ActionAll" && event.command() == "alarm") {
        alarmAll(event.value());
        return true;
    }
    if (id == "AckAll") {
        alarmAll("4");
        return true;
    }
    return false;
}

void vorn_script_helper::alarmAll(const vorn_string& action) {
    const std::int32_t level = vorn::alarms::levelOf(action);
    const vorn_string panel(vorn::alarms::kPanel);
    // Not const: the list's begin() and end() are not const operations. The
    // walk changes nothing in the list, so its end is taken once.
    vorn_stringlist controls = controlList(panel, kAlarmPattern);
    const vorn_stringlistIterator end = controls.end();
    for (vorn_stringlistIterator it = controls.begin(); it != end; ++it) {
        vorn::alarms::actOnControl(*this, panel, *it, action, level);
    }
}
