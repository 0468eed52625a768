#include "web/web_settings.h"

#include <boost/asio/ip/address.hpp>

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

} // namespace

bool parse_listen_address(std::string_view text, web_settings& settings, std::string& why, std::string_view name) {
    const std::string setting(name);
    std::string_view address = "127.0.0.1";
    std::string_view port = text;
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
    return true;
}

bool is_loopback_address(std::string_view address) {
    boost::asio::ip::address parsed;
    return read_address(address, parsed) && parsed.is_loopback();
}

} // namespace glowgrid
