/*
 * Reads the address the server is to listen on, and decides whether the Host or Origin of a
 * request names that server. Both kinds of text go through splitHostAndPort(), and addresses are
 * compared as the bytes inet_pton() gives, so that two spellings of one IPv6 address are equal. No
 * name is looked up: localhost is the one name understood, and any other host must be an address
 * in figures.
 */
#include "serve/listen_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "kit/numbers.h"

namespace vorn::panelhost {

namespace {

// The 16 bytes of an IPv6 address or the 4 of an IPv4 address, or nullopt
// when `text` is neither.
struct IpBytes {
    bool ipv6 = false;
    std::array<unsigned char, 16> bytes{};
    bool operator==(const IpBytes& other) const {
        return ipv6 == other.ipv6 && bytes == other.bytes;
    }
};

// An IPv4 address fills the first 4 bytes and leaves the other 12 at zero, so whole arrays can be
// compared for either family. The copy is there because inet_pton() needs a terminated string,
// which a string_view does not promise.
std::optional<IpBytes> ipBytes(std::string_view text) {
    const std::string copy(text);
    IpBytes ip;
    if (inet_pton(AF_INET, copy.c_str(), ip.bytes.data()) == 1) {
        return ip;
    }
    ip.ipv6 = true;
    if (inet_pton(AF_INET6, copy.c_str(), ip.bytes.data()) == 1) {
        return ip;
    }
    return std::nullopt;
}

bool isLocalhost(std::string_view name) {
    static const char kLocalhost[] = "localhost";
    return name.size() == sizeof kLocalhost - 1 &&
           std::equal(name.begin(), name.end(), kLocalhost, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The port `text` names (at most five digits), or -1 when it names none.
int portNumber(std::string_view text) {
    const std::optional<std::uint16_t> port =
        text.size() <= 5 ? kit::wholeNumber<std::uint16_t>(text) : std::nullopt;
    return port ? *port : -1;
}

// A host and an optional port, as in a Host header or after "http://".
struct HostAndPort {
    std::string_view host;
    std::string_view port;  // empty when none is given
    bool ok = false;
};

HostAndPort splitHostAndPort(std::string_view text) {
    HostAndPort split;
    std::string_view after;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return split;
        }
        split.host = text.substr(1, close - 1);
        after = text.substr(close + 1);
    } else {
        // Without brackets the first colon ends the host. An unbracketed ::1 therefore has an
        // empty host and is refused by the last check below.
        const std::size_t colon = text.find(':');
        split.host = text.substr(0, colon);
        after = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (!after.empty()) {
        if (after.front() != ':' || after.size() == 1) {
            return split;
        }
        split.port = after.substr(1);
    }
    split.ok = !split.host.empty();
    return split;
}

}  // namespace

std::string ListenAddress::urlHost() const {
    return ipv6 ? "[" + host + "]" : host;
}

bool ListenAddress::loopback() const {
    const std::optional<IpBytes> ip = ipBytes(host);
    if (!ip) {
        return false;
    }
    if (!ip->ipv6) {
        return ip->bytes[0] == 127;
    }
    static const std::array<unsigned char, 16> kLoopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 1};
    return ip->bytes == kLoopback;
}

bool ListenAddress::wildcard() const {
    const std::optional<IpBytes> ip = ipBytes(host);
    return ip && ip->bytes == std::array<unsigned char, 16>{};
}

ListenReading readListenAddress(std::string_view text) {
    ListenReading reading;
    const HostAndPort split = splitHostAndPort(text);
    const int port = split.ok ? portNumber(split.port) : -1;
    if (port < 0) {
        reading.error =
            "write --listen ADDRESS:PORT, with a port of 0 to 65535 (0 picks a free "
            "one), as 127.0.0.1:8080 or [::1]:8080";
        return reading;
    }
    // `text` has a first character here: a port is only looked at when the split found a host.
    const bool bracketed = text.front() == '[';
    std::string host = isLocalhost(split.host) ? "127.0.0.1" : std::string(split.host);
    const std::optional<IpBytes> ip = ipBytes(host);
    if (!ip || ip->ipv6 != bracketed) {
        reading.error = "\"" + std::string(split.host) +
                        "\" is not an IP address (an IPv6 address stands between brackets)";
        return reading;
    }
    reading.address = ListenAddress{std::move(host), port, ip->ipv6};
    return reading;
}

bool hostIsOurs(const ListenAddress& address, int port, std::string_view hostHeader) {
    const HostAndPort split = splitHostAndPort(hostHeader);
    if (!split.ok) {
        return false;
    }
    // A Host without a port means 80, the default of http. A port that cannot be read becomes -1,
    // which equals no port a server listens on.
    if ((split.port.empty() ? 80 : portNumber(split.port)) != port) {
        return false;
    }
    const bool bracketed = hostHeader.front() == '[';
    if (!bracketed && isLocalhost(split.host)) {
        return address.loopback();
    }
    const std::optional<IpBytes> ip = ipBytes(split.host);
    if (!ip || ip->ipv6 != bracketed) {
        return false;
    }
    return address.wildcard() || ip == ipBytes(address.host);
}

bool originIsOurs(const ListenAddress& address, int port, std::string_view origin) {
    static const std::string_view kScheme = "http://";
    // The scheme is compared exactly, in lower case, and the rest is cut off only once it matched,
    // so a shorter origin such as "null" is simply false.
    return origin.substr(0, kScheme.size()) == kScheme &&
           hostIsOurs(address, port, origin.substr(kScheme.size()));
}

}  // namespace vorn::panelhost
