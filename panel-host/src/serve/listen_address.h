// Where the live view listens, and which requests come from a page of its
// own: the Host a browser names and the Origin it sends must be the address
// the server listens on, so that no page of another site (nor a name an
// attacker makes point here) can read or drive the panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::panelhost {

struct ListenAddress {
    std::string host;  // an IP address as written, without brackets
    int port = 0;      // 0 picks a free port
    bool ipv6 = false;

    // The address in a URL: brackets around an IPv6 address.
    std::string urlHost() const;
    // 127.0.0.0/8 or ::1.
    bool loopback() const;
    // 0.0.0.0 or ::, every address of the machine.
    bool wildcard() const;
};

// Reads ADDRESS:PORT: an IPv4 address, [an IPv6 address] or localhost (for
// 127.0.0.1), and a port of 0 to 65535. The error says what is wrong, or is
// empty when the text was read.
struct ListenReading {
    ListenAddress address;
    std::string error;
};
ListenReading readListenAddress(std::string_view text);

// True when `hostHeader` names the server listening on `address` at `port`
// (the port it got): the address itself, or localhost for a loopback
// address; for a wildcard address, any IP address. A name other than
// localhost is refused, since anyone can point a name at this machine. The
// port may be left out only where it is 80.
bool hostIsOurs(const ListenAddress& address, int port, std::string_view hostHeader);
// True when `origin` is "http://" and a host that hostIsOurs accepts.
bool originIsOurs(const ListenAddress& address, int port, std::string_view origin);

}  // namespace vorn::panelhost
