// One alarm point: a single alarm control of panel "1" raised or cleared, as
// the group action acts on each control of its group for the actions "1"
// and "0".
#include "alarm_control.h"
#include "vorn/vorn_script_helper.h"

namespace {

// The actions of a raise and of a clear, which name the levels 1 and 0.
const char* const kRaiseAction = "1";
const char* const kClearAction = "0";

void actOnPoint(vorn_script_helper& panel, const vorn_string& control, const char* actionText) {
    const vorn_string action(actionText);
    vorn::alarms::actOnControl(panel, vorn::alarms::kPanel, control, action,
                               vorn::alarms::levelOf(action));
}

}  // namespace

void vorn_script_helper::raiseAlarm(const vorn_string& control) {
    actOnPoint(*this, control, kRaiseAction);
}

void vorn_script_helper::clearAlarm(const vorn_string& control) {
    actOnPoint(*this, control, kClearAction);
}
