#include <gtest/gtest.h>

#include "korvel_bay.h"

namespace vorn::test {

Sides sidesByLibrary(const Reply& entry) {
    vorn_string left;
    vorn_string right;
    vorn_string(entry ? entry->c_str() : "").split(',', left, right);
    auto side = [](const vorn_string& text) { return text == "-" ? 0 : text.toInt(); };
    return Sides{side(left), side(right)};
}

const PanelLibrary& korvelLibrary() {
    static const PanelLibrary library(PanelLibrary::besideProgram("Korvel"));
    return library;
}

void configureBay(TestHost& host) {
    host.reply("SD 'CAR Package Names'", "11");
    host.reply("SD 'CAR Package XPTS'", "12");
    host.reply("SD 'CAR SDI Router'", "13");
    host.reply("SD 'CAR Audio Router'", "14");
    host.reply("RN 12 1 361", "40,41");
    host.reply("PS '1' 'bay/Korvel.vorn_ui'", "");
    host.reply("RN 12 0 5", "7,9");
    // Every other command gets a reply, which the panel must not hand back.
    host.defaultReply = "ok";
}

}  // namespace vorn::test
