// The text of every command a panel sends, each composed here, from its entry
// of the host command set, and nowhere else. A caller's text goes in a quoted
// argument, quoted(...), which writes each single quote in it as '`'.
#pragma once

#include <cstdint>

#include "command_text.h"
#include "vorn_string.h"

namespace vorn::commands {

// SD 'instance'
CommandText lookupInstance(const vorn_string& instance);
// XI 'panel' 'pattern'
CommandText controlList(const vorn_string& panel, const vorn_string& pattern);
// PS 'panel' 'folder/layout' ['extra']; with an empty folder, no folder and
// no '/'; with an empty extra, no third argument.
CommandText panelShow(const vorn_string& panel, const vorn_string& folder,
                      const vorn_string& layoutFile, const vorn_string& extra);
// RC device source destination ',extra' 0|1
CommandText routeCrosspoint(std::int32_t device, std::int32_t source, std::int32_t destination,
                            const vorn_string& extra, bool flag);
// RN device nameTable index
CommandText routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index);
// RP device from to
CommandText routerPoll(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex);
// RR device from to ['ADD']
CommandText routerRegister(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex,
                           bool add);
// RU device
CommandText routerUnregister(std::int32_t device);
// TG 'panel' 'control' 'property'
CommandText textGet(const vorn_string& property, const vorn_string& panel,
                    const vorn_string& control);
// TP 'property=value' 'panel' 'control'. Inline, as the commonest command
// of all: each tally, revertive text and alarm value is one.
inline CommandText textPut(const vorn_string& property, const vorn_string& value,
                           const vorn_string& panel, const vorn_string& control) {
    return compose<kTextPut>(quoted(property, "=", value), quoted(panel), quoted(control));
}
// TP 'assignment' 'panel' 'control'
inline CommandText textPut(const vorn_string& assignment, const vorn_string& panel,
                           const vorn_string& control) {
    return compose<kTextPut>(quoted(assignment), quoted(panel), quoted(control));
}
// ET timer duration; with a duration of 0, the stop form ET timer.
CommandText timer(std::int32_t timerId, std::int32_t duration);

}  // namespace vorn::commands
