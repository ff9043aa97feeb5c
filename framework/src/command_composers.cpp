#include "command_composers.h"

namespace vorn::commands {

CommandText lookupInstance(const vorn_string& instance) {
    return compose<kLookupInstance>(quoted(instance));
}

CommandText controlList(const vorn_string& panel, const vorn_string& pattern) {
    return compose<kControlList>(quoted(panel), quoted(pattern));
}

CommandText panelShow(const vorn_string& panel, const vorn_string& folder,
                      const vorn_string& layoutFile, const vorn_string& extra) {
    // Exactly one '/' between folder and file, whatever the folder ends with.
    const bool inFolder = folder.length() > 0;
    if (extra.length() > 0) {
        return inFolder ? compose<kPanelShow>(quoted(panel), quoted(folder, "/", layoutFile),
                                              quoted(extra))
                        : compose<kPanelShow>(quoted(panel), quoted(layoutFile), quoted(extra));
    }
    return inFolder ? compose<kPanelShow>(quoted(panel), quoted(folder, "/", layoutFile))
                    : compose<kPanelShow>(quoted(panel), quoted(layoutFile));
}

CommandText routeCrosspoint(std::int32_t device, std::int32_t source, std::int32_t destination,
                            const vorn_string& extra, bool flag) {
    const std::int32_t flagNumber = flag ? 1 : 0;
    return compose<kRouteCrosspoint>(device, source, destination, quoted(",", extra), flagNumber);
}

CommandText routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index) {
    return compose<kRouterName>(device, nameTable, index);
}

CommandText routerPoll(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex) {
    return compose<kRouterPoll>(device, fromIndex, toIndex);
}

CommandText routerRegister(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex,
                           bool add) {
    return add ? compose<kRouterRegister>(device, fromIndex, toIndex, quoted("ADD"))
               : compose<kRouterRegister>(device, fromIndex, toIndex);
}

CommandText routerUnregister(std::int32_t device) {
    return compose<kRouterUnregister>(device);
}

CommandText textGet(const vorn_string& property, const vorn_string& panel,
                    const vorn_string& control) {
    return compose<kTextGet>(quoted(panel), quoted(control), quoted(property));
}

CommandText timer(std::int32_t timerId, std::int32_t duration) {
    return duration != 0 ? compose<kTimer>(timerId, duration) : compose<kTimer>(timerId);
}

}  // namespace vorn::commands
