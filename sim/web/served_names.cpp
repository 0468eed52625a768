// Trust: Host and Origin come from the network. They are split by hand into a name and a
// port under strict rules (a name of letters, digits, "-", "." and "_", an IPv6 address
// in brackets without a zone, a port of digits); anything else is refused, never
// repaired. Names are compared in lower case, addresses as addresses.
#include "web/served_names.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace glowgrid {
namespace {

namespace ip = boost::asio::ip;

// A Host or an Origin's host and port: the name in lower case (an IPv6 address keeps
// its brackets), the port when one is given.
struct authority {
    std::string name;
    std::optional<unsigned> port;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool is_address_character(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// "NAME[:PORT]" or "[IPV6][:PORT]" into `read`; false when malformed.
bool read_authority(std::string_view text, authority& read) {
    std::string_view name = text;
    std::string_view port;
    bool has_port = false;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close < 3) return false;
        name = text.substr(0, close + 1);
        if (!std::all_of(name.begin() + 1, name.end() - 1, is_address_character)) return false;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            has_port = true;
        }
    } else {
        if (const auto colon = text.find(':'); colon != std::string_view::npos) {
            name = text.substr(0, colon);
            port = text.substr(colon + 1);
            has_port = true;
        }
        if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_character)) return false;
    }
    read.name.clear();
    for (const char c : name) read.name += lower(c);
    read.port.reset();
    if (has_port) {
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        unsigned value = 0;
        for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 65535) return false;
        read.port = value;
    }
    return true;
}

// The address a name stands for, when it is one: "[::1]", "127.0.0.1".
std::optional<ip::address> address_in(std::string_view name) {
    boost::system::error_code error;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        const ip::address_v6 v6 = ip::make_address_v6(std::string(name.substr(1, name.size() - 2)), error);
        if (error || v6.scope_id() != 0) return std::nullopt;
        return ip::address(v6);
    }
    const ip::address_v4 v4 = ip::make_address_v4(std::string(name), error);
    if (error) return std::nullopt;
    return ip::address(v4);
}

std::string without_trailing_dot(std::string name) {
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

bool contains(const std::vector<ip::address>& list, const ip::address& address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

} // namespace

served_names::served_names(const web_settings& settings, std::function<std::vector<std::string>()> machine_addresses)
    : list_machine(std::move(machine_addresses)) {
    names.push_back("localhost");
    addresses.push_back(ip::make_address("::1"));
    boost::system::error_code error;
    const ip::address bound = ip::make_address(settings.address == "localhost" ? "127.0.0.1" : settings.address, error);
    if (!error) {
        every_interface = bound.is_unspecified();
        if (!every_interface) addresses.push_back(bound);
    }
    for (const std::string& host : settings.hosts) {
        std::string name;
        for (const char c : host) name += lower(c);
        boost::system::error_code not_address;
        const ip::address given = ip::make_address(name.starts_with('[') && name.size() > 2 ? name.substr(1, name.size() - 2) : name,
                                                   not_address);
        if (!not_address)
            addresses.push_back(given);
        else
            names.push_back(without_trailing_dot(std::move(name)));
    }
}

bool served_names::is_ours(std::string_view name) {
    const std::optional<ip::address> address = address_in(name);
    if (!address) {
        if (name.starts_with('[')) return false;
        return std::find(names.begin(), names.end(), without_trailing_dot(std::string(name))) != names.end();
    }
    if (contains(addresses, *address)) return true;
    if (!every_interface) return false;
    if (contains(machine, *address)) return true;
    // Listed again when it lacks the address, but never more than once a second, so a
    // stream of requests with made-up addresses costs nothing.
    const auto now = std::chrono::steady_clock::now();
    if (listed && now - listed_at < std::chrono::seconds(1)) return false;
    listed = true;
    listed_at = now;
    machine.clear();
    for (const std::string& text : list_machine()) {
        boost::system::error_code error;
        const ip::address found = ip::make_address(text, error);
        if (!error) machine.push_back(found);
    }
    return contains(machine, *address);
}

int served_names::refusal(std::string_view host, std::string_view origin, bool guarded, std::string& why) {
    authority asked;
    if (!read_authority(host, asked)) {
        why = "a request names the server in its Host header, as Host: 127.0.0.1:8080";
        return 400;
    }
    if (!is_ours(asked.name)) {
        why = "this server does not answer to the name " + asked.name;
        return 421;
    }
    if (!guarded || origin.empty()) return 0;
    // A browser's page names its own site; only the server's own page may act or watch.
    why = "commands and the live frames are for this server's own page only";
    const auto separator = origin.find("://");
    if (separator == std::string_view::npos) return 403;
    std::string scheme;
    for (const char c : origin.substr(0, separator)) scheme += lower(c);
    unsigned default_port = 0;
    if (scheme == "http")
        default_port = 80;
    else if (scheme == "https")
        default_port = 443;
    else
        return 403;
    authority from;
    if (!read_authority(origin.substr(separator + 3), from)) return 403;
    const bool same = without_trailing_dot(from.name) == without_trailing_dot(asked.name) &&
                      from.port.value_or(default_port) == asked.port.value_or(default_port);
    return same ? 0 : 403;
}

} // namespace glowgrid
