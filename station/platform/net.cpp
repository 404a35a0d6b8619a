// What the two sides of the network layer share: reading an address.
#include "net.h"

#include <cstdlib>

namespace zarv::station::platform::net {

namespace {

// A port is one to five decimal digits worth 1 to 65535: "08080" passes, while "65536", "+80" and
// "" do not.
bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool read_address(std::string_view text, const char *default_host, address &found,
                  std::string &error) {
    std::string_view host;
    std::string_view port;
    // Bracketed form: in "[::1]:8080" the ']' is at 4, so the host is "::1" and the port "8080";
    // "[::1]" alone fails, as nothing follows the ']'.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "an IPv6 address is written [ADDRESS]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Two or more colons without brackets, as in "::1:80", can only be a bare IPv6 address, so
        // it is refused rather than split at the last colon.
        if (text.find(':') != colon) {
            error = "an IPv6 address is written [ADDRESS]:PORT";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else if (default_host != nullptr) {
        host = default_host;
        port = text;
    } else {
        error = "an address is written HOST:PORT";
        return false;
    }
    // ":80" with no default host is refused; with one, the empty host is filled in below.
    if (host.empty() && default_host == nullptr) {
        error = "no host before the port";
        return false;
    }
    if (!is_port(port)) {
        error = "the port is a number from 1 to 65535";
        return false;
    }
    found.host = host.empty() ? std::string(default_host) : std::string(host);
    found.port = std::string(port);
    return true;
}

}  // namespace zarv::station::platform::net
