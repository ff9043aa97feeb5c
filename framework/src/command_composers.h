// The text of every command a panel sends, each composed here, from its entry
// of the host command set, and nowhere else. A caller's text goes in a quoted
// argument, quoted(...), which writes each single quote in it as '`'. The
// composers are inline, so that a command costs no call before it is sent;
// only panelShow, sent once at start-up, is not.
#pragma once

#include <cstdint>

#include "command_text.h"
#include "vorn_string.h"

namespace vorn::commands {

// SD 'instance'
inline CommandTextOf<kLookupInstance> lookupInstance(const vorn_string& instance) {
    return compose<kLookupInstance>(quoted(instance));
}
// XI 'panel' 'pattern'
inline CommandTextOf<kControlList> controlList(const vorn_string& panel,
                                               const vorn_string& pattern) {
    return compose<kControlList>(quoted(panel), quoted(pattern));
}
// PS 'panel' 'folder/layout' ['extra']; with an empty folder, no folder and
// no '/'; with an empty extra, no third argument.
CommandTextOf<kPanelShow> panelShow(const vorn_string& panel, const vorn_string& folder,
                                    const vorn_string& layoutFile, const vorn_string& extra);
// RC device source destination ',extra' 0|1
inline CommandTextOf<kRouteCrosspoint> routeCrosspoint(std::int32_t device, std::int32_t source,
                                                       std::int32_t destination,
                                                       const vorn_string& extra, bool flag) {
    const std::int32_t flagNumber = flag ? 1 : 0;
    return compose<kRouteCrosspoint>(device, source, destination, quoted(",", extra), flagNumber);
}
// RN device nameTable index
inline CommandTextOf<kRouterName> routerName(std::int32_t device, std::int32_t nameTable,
                                             std::int32_t index) {
    return compose<kRouterName>(device, nameTable, index);
}
// RP device from to
inline CommandTextOf<kRouterPoll> routerPoll(std::int32_t device, std::int32_t fromIndex,
                                             std::int32_t toIndex) {
    return compose<kRouterPoll>(device, fromIndex, toIndex);
}
// RR device from to ['ADD']
inline CommandTextOf<kRouterRegister> routerRegister(std::int32_t device, std::int32_t fromIndex,
                                                     std::int32_t toIndex, bool add) {
    return add ? compose<kRouterRegister>(device, fromIndex, toIndex, quoted("ADD"))
               : compose<kRouterRegister>(device, fromIndex, toIndex);
}
// RU device
inline CommandTextOf<kRouterUnregister> routerUnregister(std::int32_t device) {
    return compose<kRouterUnregister>(device);
}
// TG 'panel' 'control' 'property'
inline CommandTextOf<kTextGet> textGet(const vorn_string& property, const vorn_string& panel,
                                       const vorn_string& control) {
    return compose<kTextGet>(quoted(panel), quoted(control), quoted(property));
}
// TP 'property=value' 'panel' 'control'
inline CommandTextOf<kTextPut> textPut(const vorn_string& property, const vorn_string& value,
                                       const vorn_string& panel, const vorn_string& control) {
    return compose<kTextPut>(quoted(property, "=", value), quoted(panel), quoted(control));
}
// TP 'assignment' 'panel' 'control'
inline CommandTextOf<kTextPut> textPut(const vorn_string& assignment, const vorn_string& panel,
                                       const vorn_string& control) {
    return compose<kTextPut>(quoted(assignment), quoted(panel), quoted(control));
}
// ET timer duration; with a duration of 0, the stop form ET timer.
inline CommandTextOf<kTimer> timer(std::int32_t timerId, std::int32_t duration) {
    return duration != 0 ? compose<kTimer>(timerId, duration) : compose<kTimer>(timerId);
}

}  // namespace vorn::commands
