#include "command_texts.h"

namespace vorn::commands {

CommandText lookupInstance(const vorn_string& instance) {
    CommandText text("SD");
    text.quoted({instance});
    return text;
}

CommandText controlList(const vorn_string& panel, const vorn_string& pattern) {
    CommandText text("XI");
    text.quoted({panel}).quoted({pattern});
    return text;
}

CommandText panelShow(const vorn_string& panel, const vorn_string& folder,
                      const vorn_string& layoutFile, const vorn_string& extra) {
    CommandText text("PS");
    text.quoted({panel});
    if (folder.length() > 0) {
        // Exactly one '/' between folder and file, whatever the folder ends with.
        text.quoted({folder, "/", layoutFile});
    } else {
        text.quoted({layoutFile});
    }
    if (extra.length() > 0) {
        text.quoted({extra});
    }
    return text;
}

CommandText routeCrosspoint(std::int32_t device, std::int32_t source, std::int32_t destination,
                            const vorn_string& extra, bool flag) {
    CommandText text("RC");
    text.number(device).number(source).number(destination).quoted({",", extra});
    text.number(flag ? 1 : 0);
    return text;
}

CommandText routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index) {
    CommandText text("RN");
    text.number(device).number(nameTable).number(index);
    return text;
}

CommandText routerPoll(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex) {
    CommandText text("RP");
    text.number(device).number(fromIndex).number(toIndex);
    return text;
}

CommandText routerRegister(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex,
                           bool add) {
    CommandText text("RR");
    text.number(device).number(fromIndex).number(toIndex);
    if (add) {
        text.quoted({"ADD"});
    }
    return text;
}

CommandText routerUnregister(std::int32_t device) {
    CommandText text("RU");
    text.number(device);
    return text;
}

CommandText textGet(const vorn_string& property, const vorn_string& panel,
                    const vorn_string& control) {
    CommandText text("TG");
    text.quoted({panel}).quoted({control}).quoted({property});
    return text;
}

CommandText textPut(const vorn_string& property, const vorn_string& value, const vorn_string& panel,
                    const vorn_string& control) {
    CommandText text("TP");
    text.quoted({property, "=", value}).quoted({panel}).quoted({control});
    return text;
}

CommandText textPut(const vorn_string& assignment, const vorn_string& panel,
                    const vorn_string& control) {
    CommandText text("TP");
    text.quoted({assignment}).quoted({panel}).quoted({control});
    return text;
}

CommandText timer(std::int32_t timerId, std::int32_t duration) {
    CommandText text("ET");
    text.number(timerId);
    if (duration != 0) {
        text.number(duration);
    }
    return text;
}

}  // namespace vorn::commands
