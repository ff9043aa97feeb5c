// The CAR bay as the host knows it, for every program that runs Korvel on a
// host of its own (the tests, the reliability runs, the benchmarks). The
// facility file examples/car-bay.facility describes the same bay to
// panel-host, and panel-host's tests hold the two together.
#pragma once

namespace vorn::test::car_bay {

constexpr int kPackageNames = 11;
constexpr int kPackageXpts = 12;
constexpr int kSdiRouter = 13;
constexpr int kAudioRouter = 14;
// This bay's monitor destinations, at entry 361 of name table 1 of the
// package XPTS device.
constexpr int kVideoDestination = 40;
constexpr int kAudioDestination = 41;

struct Answer {
    const char* command;
    const char* reply;
};

// The host's answers to the panel's start-up with the folder "bay": the four
// instance lookups, the destination pair and the layout shown. Texts, not
// strings, so that nothing is allocated when a program that counts its
// allocations first reads them.
constexpr Answer kStartUpAnswers[] = {
    {"SD 'CAR Package Names'", "11"}, {"SD 'CAR Package XPTS'", "12"},
    {"SD 'CAR SDI Router'", "13"},    {"SD 'CAR Audio Router'", "14"},
    {"RN 12 1 361", "40,41"},         {"PS '1' 'bay/Korvel.vorn_ui'", ""},
};
// Entry 5 of the sources, the one the tests pick: video source 7, audio 9.
constexpr Answer kPickAnswer{"RN 12 0 5", "7,9"};

}  // namespace vorn::test::car_bay
