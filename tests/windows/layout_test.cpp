// Event records laid out byte by byte at the 4-byte host's offsets, not
// through the project's own structs, and read through the event views and
// through Korvel.dll. Every byte the library must not read holds a pattern
// that is no valid address, so reading one shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "korvel_bay.h"
#include "test_cases.h"
#include "vorn/callback_reason.h"
#include "vorn/event_views.h"

namespace vorn::test {
namespace {

static_assert(sizeof(void*) == 4, "the Windows build is 32-bit, as the host");

constexpr unsigned char kUnread = 0xA5;

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {  // little-endian
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint32_t address(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// RevertiveRecord: device at 0, index at 8, the text inline from 16.
std::vector<unsigned char> rawRevertive(std::int32_t device, std::int32_t index,
                                        const std::string& text) {
    std::vector<unsigned char> bytes(16 + text.size() + 1, kUnread);
    put32(&bytes[0], static_cast<std::uint32_t>(device));
    put32(&bytes[8], static_cast<std::uint32_t>(index));
    std::memcpy(&bytes[16], text.c_str(), text.size() + 1);
    return bytes;
}

// ParsedCommand as the host builds it for a button: of its 148 bytes only
// command (0) and value (132) are the library's to read.
class RawParsedCommand {
  public:
    RawParsedCommand(const char* command, const char* value) {
        bytes_.fill(kUnread);
        put32(&bytes_[0], address(command));
        put32(&bytes_[132], address(value));
    }
    RawParsedCommand(const RawParsedCommand&) = delete;
    RawParsedCommand& operator=(const RawParsedCommand&) = delete;
    const void* data() const { return bytes_.data(); }

  private:
    alignas(4) std::array<unsigned char, 148> bytes_;
};

// ButtonRecord: panel at 8, control id at 12, the ParsedCommand at 16.
class RawButton {
  public:
    RawButton(const char* panel, const char* id, const char* command, const char* value)
        : parsed_(command, value) {
        bytes_.fill(kUnread);
        put32(&bytes_[8], address(panel));
        put32(&bytes_[12], address(id));
        put32(&bytes_[16], address(parsed_.data()));
    }
    RawButton(const RawButton&) = delete;
    RawButton& operator=(const RawButton&) = delete;
    void* data() { return bytes_.data(); }

  private:
    RawParsedCommand parsed_;
    alignas(4) std::array<unsigned char, 20> bytes_;
};

struct RevertiveCase {
    std::int32_t device;
    std::int32_t index;
    const char* text;
};

void PrintTo(const RevertiveCase& c, std::ostream* os) {
    *os << c.device << "/" << c.index << " " << c.text;
}

class RawRevertives : public ::testing::TestWithParam<RevertiveCase> {};

TEST_P(RawRevertives, ReadDeviceIndexAndInlineText) {
    const std::vector<unsigned char> bytes =
        rawRevertive(GetParam().device, GetParam().index, GetParam().text);
    const RevertiveEvent event(reinterpret_cast<const RevertiveRecord*>(bytes.data()));
    EXPECT_EQ(event.device(), GetParam().device);
    EXPECT_EQ(event.index(), GetParam().index);
    EXPECT_STREQ(event.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Records, RawRevertives,
                         ::testing::Values(RevertiveCase{13, 40, "SRC 7"},
                                           RevertiveCase{-1, 0x7fffffff, ""},
                                           RevertiveCase{INT32_MIN, -2, "a=b c'd"}));

TEST(RawButtons, ReadPanelIdCommandAndValueThroughTheHostsPointers) {
    RawButton raw("1", "Sources", "index", "5");
    const ButtonEvent event(static_cast<const ButtonRecord*>(raw.data()));
    EXPECT_STREQ(event.panel(), "1");
    EXPECT_STREQ(event.id(), "Sources");
    EXPECT_STREQ(event.command(), "index");
    EXPECT_STREQ(event.value(), "5");
}

TEST(RawParentQueries, ReadCommandAndValue) {
    const RawParsedCommand raw("return", "all");
    const ParentQuery query(static_cast<const ParsedCommand*>(raw.data()));
    EXPECT_STREQ(query.command(), "return");
    EXPECT_STREQ(query.value(), "all");
}

// The same bytes handed to the panel object that Korvel.dll built, as the
// host hands them over.
TEST_F(KorvelBay, PicksAndRevertivesLaidOutByTheHostReachThePanel) {
    HostedPanel& hosted = start();

    RawButton pick("1", "Sources", "index", "5");
    hosted.callback(pick.data(), BUTTON);
    EXPECT_EQ(host.takeCommands(),
              (Texts{"RN 12 0 5", "RC 13 7 40 ',' 0", "RC 14 9 41 ',' 0", "ET 1 250"}));

    std::vector<unsigned char> video = rawRevertive(13, 40, "SRC 7");
    hosted.callback(video.data(), REVERTIVE);
    std::vector<unsigned char> audio = rawRevertive(14, 41, "SRC 9");
    hosted.callback(audio.data(), REVERTIVE);
    EXPECT_EQ(host.takeCommands(),
              (Texts{"TP 'text=SRC 7' '1' 'video_source'", "TP 'text=SRC 9' '1' 'audio_source'"}));

    RawButton toggle("1", "WFM_Mon", "", "");
    hosted.callback(toggle.data(), BUTTON);
    EXPECT_EQ(host.takeCommands(), Texts{"TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'"});
}

}  // namespace
}  // namespace vorn::test
