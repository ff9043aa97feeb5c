/*
 * Gives the test host its scripted replies, loads the built panel library on first use, and reads
 * a crosspoint entry with the string library itself.
 */
#include <gtest/gtest.h>

#include "car_bay.h"
#include "korvel_bay.h"

namespace vorn::test {

Sides sidesByLibrary(const Reply& entry) {
    vorn_string left;
    vorn_string right;
    vorn_string(entry ? entry->c_str() : "").split(',', left, right);
    // The dash is caught before toInt sees it, so "-,41" gives video 0 and audio 41.
    auto side = [](const vorn_string& text) { return text == "-" ? 0 : text.toInt(); };
    return Sides{side(left), side(right)};
}

const PanelLibrary& korvelLibrary() {
    static const PanelLibrary library(PanelLibrary::besideProgram("Korvel"));
    return library;
}

void configureBay(TestHost& host) {
    for (const car_bay::Answer& answer : car_bay::kStartUpAnswers) {
        host.reply(answer.command, answer.reply);
    }
    host.reply(car_bay::kPickAnswer.command, car_bay::kPickAnswer.reply);
    // Every other command gets a reply, which the panel must not hand back.
    host.defaultReply = "ok";
}

}  // namespace vorn::test
