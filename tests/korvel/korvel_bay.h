// The CAR bay of support/car_bay.h on the test host, for tests of the built
// Korvel library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel_library.h"
#include "test_host.h"
#include "vorn_string.h"

namespace vorn::test {

// Where the string library's interface leaves a reading open (a text with no
// comma or more than one, a side that is no number, the empty text), a test
// works out what the library in use gives instead of assuming the project's
// own library's choices.
struct Sides {
    std::int32_t video;
    std::int32_t audio;
};
// The sides of a crosspoint entry ("video,audio", "-" for none) as the
// library divides and reads them; no reply reads as the empty text.
Sides sidesByLibrary(const Reply& entry);

// Loaded once per test program, as the host loads it once.
const PanelLibrary& korvelLibrary();

// Host replies for the bay; a test may change any before building the panel.
void configureBay(TestHost& host);

class KorvelBay : public ::testing::Test {
  protected:
    KorvelBay() { configureBay(host); }
    ~KorvelBay() override {
        panel.reset();
        EXPECT_EQ(host.violations(), std::vector<std::string>{});
    }
    // Builds the panel and forgets the start-up commands.
    HostedPanel& start(const char* folder = "bay") {
        panel = std::make_unique<HostedPanel>(host, korvelLibrary().factory(), folder);
        host.takeCommands();
        return *panel;
    }

    TestHost host;
    std::unique_ptr<HostedPanel> panel;
};

}  // namespace vorn::test
