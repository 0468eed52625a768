// The web server's settings: where it listens and the token its commands need. One
// plain struct, so the command line and a configuration file fill the same thing and
// check it with the same routine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glowgrid {

struct web_settings {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 address; "localhost" means 127.0.0.1
    std::uint16_t port = 8080;          // 0 lets the system choose a free port
    std::string token;                  // the commands' token beyond the loopback; empty: one is generated
};

// Reads "[ADDR:]PORT" as --serve takes it: "8080", "0.0.0.0:8080", "[::1]:8080". Sets the
// address (127.0.0.1 when none is given) and the port; false with a one-line reason that
// names the setting as `name` (a config file's key says "serve").
bool parse_listen_address(std::string_view text, web_settings& settings, std::string& why,
                          std::string_view name = "--serve");

// Checks a whole set of settings: the address is an IP address (or "localhost"), a token
// that is set has 16 to 256 characters of letters, digits and "-._~+/=". False with a
// one-line reason.
bool validate_web_settings(const web_settings& settings, std::string& why);

// True when the address is on the loopback (127.0.0.0/8, ::1, "localhost"), where
// commands need no token.
bool is_loopback_address(std::string_view address);

} // namespace glowgrid
