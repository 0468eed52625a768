// The web server's settings: where it listens, the token its commands need and the host
// names it answers to. One plain struct, so the command line and a configuration file
// fill the same thing and check it with the same routine. Its limits beside them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

struct web_settings {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 address; "localhost" means 127.0.0.1
    std::uint16_t port = 8080;          // 0 lets the system choose a free port
    std::string token;                  // the commands' token beyond the loopback; empty: one is generated
    std::vector<std::string> hosts;     // more names it answers to as Host ("board.local", an address a router forwards)
};

// How much the server lets its peers hold.
struct web_limits {
    std::chrono::milliseconds silence{10'000};      // a viewer silent this long, or whose write takes longer, is dropped
    std::chrono::milliseconds request_time{10'000}; // to send a whole request, or the WebSocket handshake
    std::size_t connections = 256;                  // open at once, viewers included; viewers take 3/4 at most
};

// The limits glowgrid serves with: a connection cap of a quarter of the descriptors the
// process may open (RLIMIT_NOFILE), 16 to 1024, so the show's own files and outputs
// always find descriptors free.
web_limits default_web_limits();

// Reads "[ADDR:]PORT" as --serve takes it: "8080", "0.0.0.0:8080", "[::1]:8080". Sets the
// address (127.0.0.1 when none is given) and the port; false with a one-line reason that
// names the setting as `name` (a config file's key says "serve").
bool parse_listen_address(std::string_view text, web_settings& settings, std::string& why,
                          std::string_view name = "--serve");

// Checks a whole set of settings: the address is an IP address (or "localhost"), a token
// that is set has 16 to 256 characters of letters, digits and "-._~+/=" and is not the
// example config's placeholder, each host is a DNS name (labels of 1 to 63 letters,
// digits and "-", 253 characters in all) or an IP address (IPv6 with or without
// brackets). False with a one-line reason.
bool validate_web_settings(const web_settings& settings, std::string& why);

// True when the address is on the loopback (127.0.0.0/8, ::1, "localhost"), where
// commands need no token.
bool is_loopback_address(std::string_view address);

} // namespace glowgrid
