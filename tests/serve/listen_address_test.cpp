// Where serve listens, and which Host and Origin headers name it: a page of
// another site, or a name pointed at this machine, must not get through.
#include <gtest/gtest.h>

#include <string>

#include "serve/listen_address.h"

namespace vorn::panelhost {
namespace {

// One text to read and what should come of it. In a refused row, port and ipv6 are fillers that
// nothing checks.
struct ListenCase {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    bool ipv6;
};

TEST(ListenAddress, ReadsAddressAndPortOrSaysWhatIsWrong) {
    const ListenCase cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, false},
        {"localhost:0", "127.0.0.1", 0, false},
        {"LocalHost:80", "127.0.0.1", 80, false},
        {"[::1]:65535", "::1", 65535, true},
        {"0.0.0.0:9000", "0.0.0.0", 9000, false},
        {"127.0.0.1:65536", nullptr, 0, false},
        {"127.0.0.1", nullptr, 0, false},
        {"127.0.0.1:", nullptr, 0, false},
        {"127.0.0.1:+80", nullptr, 0, false},
        {"::1:8080", nullptr, 0, false},
        {"[127.0.0.1]:8080", nullptr, 0, false},
        {"127.1:8080", nullptr, 0, false},
        {"example.com:8080", nullptr, 0, false},
        {":8080", nullptr, 0, false},
        {"[::1:8080", nullptr, 0, false},
    };
    for (const ListenCase& c : cases) {
        const ListenReading reading = readListenAddress(c.text);
        // For refused rows only the presence of an error counts; the wording is checked once,
        // after the loop.
        if (c.host == nullptr) {
            EXPECT_FALSE(reading.error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(reading.error, "") << c.text;
        EXPECT_EQ(reading.address.host, c.host) << c.text;
        EXPECT_EQ(reading.address.port, c.port) << c.text;
        EXPECT_EQ(reading.address.ipv6, c.ipv6) << c.text;
    }
    EXPECT_EQ(readListenAddress("example.com:8080").error,
              "\"example.com\" is not an IP address (an IPv6 address stands between brackets)");
}

TEST(ListenAddress, KnowsLoopbackAndWildcardAddresses) {
    // Drops the error, so it suits only texts that are known to read well.
    const auto address = [](const char* text) { return readListenAddress(text).address; };
    EXPECT_TRUE(address("127.0.0.1:1").loopback());
    // The whole 127 range is loopback, not just 127.0.0.1. The wildcard address is not, although
    // it also takes local connections.
    EXPECT_TRUE(address("127.9.8.7:1").loopback());
    EXPECT_TRUE(address("[::1]:1").loopback());
    EXPECT_FALSE(address("10.0.0.1:1").loopback());
    EXPECT_FALSE(address("0.0.0.0:1").loopback());
    EXPECT_TRUE(address("0.0.0.0:1").wildcard());
    EXPECT_TRUE(address("[::]:1").wildcard());
    EXPECT_FALSE(address("127.0.0.1:1").wildcard());
    EXPECT_EQ(address("[::1]:1").urlHost(), "[::1]");
}

// One Host header and whether it names the server. The listen text mostly asks for port 0, which
// lets the system choose, so the port really taken is given apart.
struct HostCase {
    const char* listen;
    int port;  // the port taken
    const char* header;
    bool ours;
};

TEST(ListenAddress, TakesOnlyAHostThatNamesThisServer) {
    const HostCase cases[] = {
        {"127.0.0.1:0", 4000, "127.0.0.1:4000", true},
        {"127.0.0.1:0", 4000, "localhost:4000", true},
        {"127.0.0.1:0", 4000, "LOCALHOST:4000", true},
        {"127.0.0.1:0", 4000, "127.0.0.1:4001", false},
        {"127.0.0.1:0", 4000, "127.0.0.1", false},
        {"127.0.0.1:80", 80, "127.0.0.1", true},
        {"127.0.0.1:0", 4000, "127.0.0.2:4000", false},
        {"127.0.0.1:0", 4000, "evil.example:4000", false},
        {"127.0.0.1:0", 4000, "localhost.evil.example:4000", false},
        {"127.0.0.1:0", 4000, "", false},
        {"127.0.0.1:0", 4000, "127.0.0.1:4000:4000", false},
        {"[::1]:0", 4000, "[::1]:4000", true},
        {"[::1]:0", 4000, "[0:0:0:0:0:0:0:1]:4000", true},
        {"[::1]:0", 4000, "localhost:4000", true},
        {"[::1]:0", 4000, "::1:4000", false},
        {"10.1.2.3:0", 4000, "10.1.2.3:4000", true},
        {"10.1.2.3:0", 4000, "localhost:4000", false},
        {"0.0.0.0:0", 4000, "192.168.7.7:4000", true},
        {"0.0.0.0:0", 4000, "panel.example:4000", false},
    };
    for (const HostCase& c : cases) {
        const ListenAddress address = readListenAddress(c.listen).address;
        EXPECT_EQ(hostIsOurs(address, c.port, c.header), c.ours)
            << c.listen << " on " << c.port << ": " << c.header;
    }
}

// An origin is a scheme, host and port, and all three must fit: https fails on the right host and
// port. Browsers send "null" for pages without a usable origin, so it cannot name this server. A
// trailing slash is refused too, as an origin has no path.
TEST(ListenAddress, TakesOnlyAnOriginOfThisServer) {
    const ListenAddress address = readListenAddress("127.0.0.1:0").address;
    EXPECT_TRUE(originIsOurs(address, 4000, "http://127.0.0.1:4000"));
    EXPECT_TRUE(originIsOurs(address, 4000, "http://localhost:4000"));
    EXPECT_FALSE(originIsOurs(address, 4000, "https://127.0.0.1:4000"));
    EXPECT_FALSE(originIsOurs(address, 4000, "http://evil.example"));
    EXPECT_FALSE(originIsOurs(address, 4000, "null"));
    EXPECT_FALSE(originIsOurs(address, 4000, "http://127.0.0.1:4000/"));
}

}  // namespace
}  // namespace vorn::panelhost
