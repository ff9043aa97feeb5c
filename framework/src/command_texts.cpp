/*
 * Builds host command texts, each from a two-letter name followed by its arguments in the
 * command's order, with a space before each. Strings go through quoted(), numbers are appended as
 * they are. An optional argument is left out whole, not sent empty. The functions share no state.
 */
#include "command_texts.h"

namespace vorn::commands {

CommandText lookupInstance(const vorn_string& instance) {
    CommandText text("SD");
    // quoted() holds only references to its pieces, so it is used up within the same statement.
    text.append(" ", quoted(instance));
    return text;
}

CommandText controlList(const vorn_string& panel, const vorn_string& pattern) {
    CommandText text("XI");
    text.append(" ", quoted(panel), " ", quoted(pattern));
    return text;
}

CommandText panelShow(const vorn_string& panel, const vorn_string& folder,
                      const vorn_string& layoutFile, const vorn_string& extra) {
    CommandText text("PS");
    if (folder.length() > 0) {
        // Exactly one '/' between folder and file, whatever the folder ends with.
        text.append(" ", quoted(panel), " ", quoted(folder, "/", layoutFile));
    } else {
        // The '/' goes with the folder: layout "a" is sent as 'a', but with folder "f" as 'f/a'.
        text.append(" ", quoted(panel), " ", quoted(layoutFile));
    }
    if (extra.length() > 0) {
        text.append(" ", quoted(extra));
    }
    return text;
}

CommandText routeCrosspoint(std::int32_t device, std::int32_t source, std::int32_t destination,
                            const vorn_string& extra, bool flag) {
    CommandText text("RC");
    // The comma stands inside the quotes, so an empty extra still sends ',' and the flag stays the
    // fifth argument: RC 1 2 3 ',' 1.
    text.append(" ", device, " ", source, " ", destination, " ", quoted(",", extra), " ",
                flag ? 1 : 0);
    return text;
}

CommandText routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index) {
    CommandText text("RN");
    text.append(" ", device, " ", nameTable, " ", index);
    return text;
}

CommandText routerPoll(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex) {
    CommandText text("RP");
    text.append(" ", device, " ", fromIndex, " ", toIndex);
    return text;
}

CommandText routerRegister(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex,
                           bool add) {
    CommandText text("RR");
    text.append(" ", device, " ", fromIndex, " ", toIndex);
    if (add) {
        text.append(" ", quoted("ADD"));
    }
    return text;
}

CommandText routerUnregister(std::int32_t device) {
    CommandText text("RU");
    text.append(" ", device);
    return text;
}

CommandText textGet(const vorn_string& property, const vorn_string& panel,
                    const vorn_string& control) {
    CommandText text("TG");
    // The property is the first parameter but the last argument of the text.
    text.append(" ", quoted(panel), " ", quoted(control), " ", quoted(property));
    return text;
}

CommandText timer(std::int32_t timerId, std::int32_t duration) {
    CommandText text("ET");
    // Only zero selects the short form: timer(5, 0) gives ET 5, while a negative duration is still
    // written.
    if (duration != 0) {
        text.append(" ", timerId, " ", duration);
    } else {
        text.append(" ", timerId);
    }
    return text;
}

}  // namespace vorn::commands
