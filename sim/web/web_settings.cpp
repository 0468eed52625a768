/*
 * Turns the text of the web settings into checked values and fits the connection cap to the
 * process's descriptor limit. Parsing, validation and the loopback test read addresses through one
 * helper, so they agree on what an address is and on "localhost". Parsing writes to the settings
 * only after its last check, so a refused text leaves them as they were. Validation reads the
 * stored text again and does not depend on how the settings were filled.
 */
#include "web/web_settings.h"

#include <boost/asio/ip/address.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>

namespace glowgrid {
namespace {

// The address as the system takes it, or false when it is none.
bool read_address(std::string_view text, boost::asio::ip::address& address) {
    if (text == "localhost") text = "127.0.0.1";
    boost::system::error_code error;
    address = boost::asio::ip::make_address(std::string(text), error);
    return !error;
}

bool is_token_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~+/=").find(c) != std::string_view::npos;
}

// The example config's token, which anyone who has read the example knows.
constexpr std::string_view placeholder_token = "change-me";

// `start` must be in lower case, as only `text` is folded: "Change-Me-now" matches "change-me".
bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != start[i]) return false;
    }
    return true;
}

// A DNS name as a browser sends it in Host: labels of letters, digits and "-" (not at
// either end), separated by dots.
bool is_host_name(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;
    char previous = '.';
    for (const char c : name) {
        if (c == '.') {
            // `label` counts the characters since the last dot, so 0 here means a leading dot or
            // two in a row, as in "a..b".
            if (label == 0 || previous == '-') return false;
            label = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            if (label == 0 && c == '-') return false;
            if (++label > 63) return false;
        } else {
            return false;
        }
        previous = c;
    }
    // The last label has no dot after it to trigger the checks above; "board." ends with a count
    // of 0 and is refused.
    return label > 0 && previous != '-';
}

// A name or an IP address, an IPv6 one with or without brackets.
bool is_host(std::string_view host) {
    boost::asio::ip::address parsed;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return read_address(host.substr(1, host.size() - 2), parsed) && parsed.is_v6();
    return read_address(host, parsed) || is_host_name(host);
}

} // namespace

web_limits default_web_limits() {
    web_limits limits;
    rlimit descriptors{};
    // A soft limit of 1024 gives 256 connections, 40 gives 16 (not 10) and 8192 gives 1024 (not
    // 2048).
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        limits.connections = std::clamp<std::size_t>(descriptors.rlim_cur / 4, 16, 1024);
    else
        limits.connections = 1024;
    return limits;
}

bool parse_listen_address(std::string_view text, web_settings& settings, std::string& why, std::string_view name) {
    const std::string setting(name);
    std::string_view address = "127.0.0.1";
    std::string_view port = text;
    // The last colon splits off the port: "[::1]:8080" gives "[::1]" and "8080", while "::1:8080"
    // gives "::1", whose colons are refused without brackets. With no colon the whole text is the
    // port.
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        // An IPv6 address is written in brackets, so its own colons stay apart from the port's.
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        else if (address.find(':') != std::string_view::npos) {
            why = setting + ": write an IPv6 address in brackets, as [::1]:8080";
            return false;
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too: "80x"
    // is refused. 65536 fits in `value` and is caught by the range.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
        why = setting + " takes [ADDR:]PORT with a port of 0..65535, not \"" + std::string(text) + "\"";
        return false;
    }
    boost::asio::ip::address parsed;
    if (!read_address(address, parsed)) {
        why = setting + ": \"" + std::string(address) + "\" is not an IP address";
        return false;
    }
    settings.address = std::string(address);
    settings.port = static_cast<std::uint16_t>(value);
    return true;
}

bool validate_web_settings(const web_settings& settings, std::string& why) {
    boost::asio::ip::address parsed;
    if (!read_address(settings.address, parsed)) {
        why = "web address \"" + settings.address + "\" is not an IP address";
        return false;
    }
    if (!settings.token.empty() &&
        (settings.token.size() < 16 || settings.token.size() > 256 ||
         !std::all_of(settings.token.begin(), settings.token.end(), is_token_character))) {
        why = "web token must be 16 to 256 characters of letters, digits and -._~+/=";
        return false;
    }
    // The bare placeholder has 9 characters and already failed the length check; this catches
    // longer tokens built on it, such as "CHANGE-ME-1234567". An empty token is shorter than the
    // placeholder and passes.
    if (starts_with_ignoring_case(settings.token, placeholder_token)) {
        why = "web token \"" + settings.token +
              "\" is the example's placeholder: choose one of your own, or leave it out and glowgrid makes one";
        return false;
    }
    for (const std::string& host : settings.hosts)
        if (!is_host(host)) {
            why = "web host \"" + host + "\" is not a host name (as board.local) or an IP address";
            return false;
        }
    return true;
}

bool is_loopback_address(std::string_view address) {
    boost::asio::ip::address parsed;
    // Text that is no address counts as not on the loopback.
    return read_address(address, parsed) && parsed.is_loopback();
}

} // namespace glowgrid
