#include "outputs/output_settings.h"

#include "outputs/cid_store.h"
#include "outputs/led_chips.h"
#include "runtime/board.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace glowgrid {
namespace {

template <typename T>
struct choice {
    std::string_view name;
    T value;
};

constexpr std::array<choice<corner>, 4> corners = {{
    {"top-left", corner::top_left},
    {"top-right", corner::top_right},
    {"bottom-left", corner::bottom_left},
    {"bottom-right", corner::bottom_right},
}};
constexpr std::array<choice<run_direction>, 2> directions = {{{"rows", run_direction::rows},
                                                               {"columns", run_direction::columns}}};
constexpr std::array<choice<mirroring>, 4> mirrorings = {{
    {"none", mirroring::none},
    {"horizontal", mirroring::horizontal},
    {"vertical", mirroring::vertical},
    {"both", mirroring::both},
}};
constexpr std::array<choice<bool>, 2> yes_no = {{{"yes", true}, {"no", false}}};
constexpr std::array<choice<send_policy>, 2> policies = {{{"every", send_policy::every_frame},
                                                          {"changes", send_policy::changes}}};
constexpr std::array<choice<serial_framing>, 2> framings = {{{"adalight", serial_framing::adalight},
                                                             {"tpm2", serial_framing::tpm2}}};

// "a, b or c" for a message.
template <typename T, std::size_t n>
std::string choice_list(const std::array<choice<T>, n>& table) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) list += i + 1 == n ? " or " : ", ";
        list += table[i].name;
    }
    return list;
}

template <typename T, std::size_t n>
bool pick(std::string_view name, std::string_view value, const std::array<choice<T>, n>& table, T& chosen,
          std::string& why) {
    for (const auto& c : table) {
        if (c.name == value) {
            chosen = c.value;
            return true;
        }
    }
    why = "parameter " + std::string(name) + " is '" + std::string(value) + "'; allowed: " + choice_list(table);
    return false;
}

bool whole_number(std::string_view name, std::string_view value, int low, int high, int& number,
                  std::string& why) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || parsed < low || parsed > high) {
        why = "parameter " + std::string(name) + " is '" + std::string(value) + "'; allowed: a whole number from " +
              std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    number = parsed;
    return true;
}

bool decimal_number(std::string_view name, std::string_view value, double low, double high, double& number,
                    std::string& why, std::string_view range) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || !(parsed >= low) ||
        !(parsed <= high)) {
        why = "parameter " + std::string(name) + " is '" + std::string(value) + "'; allowed: a number " +
              std::string(range);
        return false;
    }
    number = parsed;
    return true;
}

// A file's path, which must not be empty; `what` says what the file holds.
bool path_value(std::string_view name, std::string_view value, std::string_view what, std::string& path,
                std::string& why) {
    if (value.empty()) {
        why = "parameter " + std::string(name) + " is empty; allowed: the path of " + std::string(what);
        return false;
    }
    path = value;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_colour(std::string_view value, std::array<std::uint8_t, 3>& colour, std::string& why) {
    constexpr std::array<choice<std::array<std::uint8_t, 3>>, 4> named = {{
        {"red", {255, 0, 0}},
        {"green", {0, 255, 0}},
        {"blue", {0, 0, 255}},
        {"white", {255, 255, 255}},
    }};
    for (const auto& c : named) {
        if (c.name == value) {
            colour = c.value;
            return true;
        }
    }
    if (value.size() == 6 && std::all_of(value.begin(), value.end(), [](char c) { return hex_digit(c) >= 0; })) {
        for (int i = 0; i < 3; ++i)
            colour[i] = static_cast<std::uint8_t>(hex_digit(value[2 * i]) * 16 + hex_digit(value[2 * i + 1]));
        return true;
    }
    why = "parameter colour is '" + std::string(value) + "'; allowed: red, green, blue, white or RRGGBB in hex";
    return false;
}

bool parse_channel_order(std::string_view value, std::array<std::uint8_t, 3>& order, std::string& why) {
    std::array<std::uint8_t, 3> parsed{};
    bool seen[3] = {false, false, false};
    bool valid = value.size() == 3;
    for (std::size_t i = 0; valid && i < 3; ++i) {
        const char c = value[i];
        const int colour = c == 'r' || c == 'R' ? 0 : c == 'g' || c == 'G' ? 1 : c == 'b' || c == 'B' ? 2 : -1;
        valid = colour >= 0 && !seen[colour];
        if (valid) {
            seen[colour] = true;
            parsed[i] = static_cast<std::uint8_t>(colour);
        }
    }
    if (!valid) {
        why = "parameter order is '" + std::string(value) + "'; allowed: rgb, rbg, grb, gbr, brg or bgr";
        return false;
    }
    order = parsed;
    return true;
}

// E1.31 names the universe its sync packets go to; the others only say yes or no.
bool parse_sync(output_settings& s, std::string_view value, std::string& why) {
    if (value == "no") {
        s.sync = 0;
        return true;
    }
    if (s.protocol != output_protocol::e131) {
        if (value == "yes") {
            s.sync = 1;
            return true;
        }
        why = "parameter sync is '" + std::string(value) + "'; allowed: yes (an ArtSync after every frame) or no";
        return false;
    }
    std::string ignored;
    if (!whole_number("sync", value, 1, 63999, s.sync, ignored)) {
        why = "parameter sync is '" + std::string(value) +
              "'; allowed for E1.31: no, or the universe of the sync packets, 1 to 63999";
        return false;
    }
    return true;
}

bool parse_tiles(std::string_view value, int& across, int& down, std::string& why) {
    const auto x = value.find('x');
    std::string ignored;
    if (x == std::string_view::npos || !whole_number("tiles", value.substr(0, x), 1, 24, across, ignored) ||
        !whole_number("tiles", value.substr(x + 1), 1, 24, down, ignored) || 24 % across != 0 || 24 % down != 0) {
        why = "parameter tiles is '" + std::string(value) +
              "'; allowed: ACROSSxDOWN, each a divisor of 24 (1, 2, 3, 4, 6, 8, 12, 24), e.g. 3x3";
        return false;
    }
    return true;
}

// %XX escapes in a query value; false for a broken escape.
bool percent_decode(std::string_view text, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool valid_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

bool valid_ipv6_text(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return hex_digit(c) >= 0 || c == ':' || c == '.';
    });
}

constexpr std::string_view parameter_names =
    "first, runs, zigzag, rotate, mirror, tiles, tile-first, tile-runs, tile-zigzag, map, channels, colour, "
    "order, gamma, brightness, current-limit, channel-ma, send, universe, universe-size, priority, source, cid, "
    "cid-file, net, subnet, sync, chip, speed, protocol, baud";

bool parse_host_and_port(std::string_view authority, output_settings& parsed, std::string& why) {
    std::string_view host = authority;
    std::string_view port;
    bool port_given = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            why = "output '" + parsed.url + "': an IPv6 address needs its closing ']'";
            return false;
        }
        host = authority.substr(1, close - 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            why = "output '" + parsed.url + "': after ']' only :PORT may follow";
            return false;
        }
        if (!rest.empty()) {
            port = rest.substr(1);
            port_given = true;
        }
        if (!valid_ipv6_text(host)) {
            why = "output '" + parsed.url + "': '" + std::string(host) + "' is not an IPv6 address";
            return false;
        }
    } else {
        const auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            port_given = true;
        }
        if (host.find(':') != std::string_view::npos) {
            why = "output '" + parsed.url + "': an IPv6 address goes in brackets, as in [::1] or [::1]:PORT";
            return false;
        }
        if (!valid_host_name(host)) {
            why = "output '" + parsed.url + "' needs a host name or address after '//', not '" + std::string(host) +
                  "'";
            return false;
        }
    }
    if (port_given && !whole_number("port", port, 1, 65535, parsed.port, why)) {
        why = "output '" + parsed.url + "': " + why;
        return false;
    }
    parsed.host = host;
    if (parsed.protocol == output_protocol::e131 && host == "multicast") {
        parsed.multicast = true;
        parsed.host.clear();
    }
    return true;
}

// The wiring parameters, which a map file replaces.
constexpr std::array<std::string_view, 9> wiring_parameters = {
    "first", "runs", "zigzag", "rotate", "mirror", "tiles", "tile-first", "tile-runs", "tile-zigzag"};

// The parameters set to something other than their defaults, by their names in the
// query, in the order parameter_names lists them.
std::vector<std::string_view> changed_parameters(const output_settings& s) {
    const output_settings d;
    const wiring_settings& w = s.wiring;
    const wiring_settings& dw = d.wiring;
    const std::pair<std::string_view, bool> all[] = {
        {"first", w.first != dw.first},
        {"runs", w.runs != dw.runs},
        {"zigzag", w.zigzag != dw.zigzag},
        {"rotate", w.rotate != dw.rotate},
        {"mirror", w.mirror != dw.mirror},
        {"tiles", w.tiles_across != dw.tiles_across || w.tiles_down != dw.tiles_down},
        {"tile-first", w.tile_first != dw.tile_first},
        {"tile-runs", w.tile_runs != dw.tile_runs},
        {"tile-zigzag", w.tile_zigzag != dw.tile_zigzag},
        {"map", w.map_file != dw.map_file},
        {"channels", s.channels != d.channels},
        {"colour", s.colour != d.colour},
        {"order", s.channel_order != d.channel_order},
        {"gamma", s.gamma != d.gamma},
        {"brightness", s.brightness != d.brightness},
        {"current-limit", s.current_limit_ma != d.current_limit_ma},
        {"channel-ma", s.channel_ma != d.channel_ma},
        {"send", s.send != d.send},
        {"universe", s.universe != d.universe},
        {"universe-size", s.universe_size != d.universe_size},
        {"priority", s.priority != d.priority},
        {"source", s.source_name != d.source_name},
        {"cid", s.cid != d.cid},
        {"cid-file", s.cid_file != d.cid_file},
        {"net", s.net != d.net},
        {"subnet", s.subnet != d.subnet},
        {"chip", s.chip.has_value()},
        {"speed", s.speed_hz != d.speed_hz},
        {"protocol", s.framing != d.framing},
        {"baud", s.baud != d.baud},
    };
    std::vector<std::string_view> changed;
    for (const auto& [name, differs] : all)
        if (differs) changed.push_back(name);
    return changed;
}

// What the outputs to LEDs wired to this machine allow, and the wired parameters
// given to another output: the parameter a refusal is about, with the line in why;
// nothing and why empty when all is well.
std::string_view wired_refusal(const output_settings& s, const std::vector<std::string_view>& changed,
                               std::string& why) {
    const auto given = [&](std::string_view name) {
        return std::find(changed.begin(), changed.end(), name) != changed.end();
    };
    const bool spi = s.protocol == output_protocol::spi;
    const bool serial = s.protocol == output_protocol::serial;
    for (const std::string_view name : {"chip", "speed", "protocol", "baud"}) {
        const bool spi_own = name == "chip" || name == "speed";
        if (!given(name) || (spi_own ? spi : serial)) continue;
        why = "parameter " + std::string(name) + " is for " + (spi_own ? "spi:" : "serial:") + " outputs";
        return name;
    }
    if (!spi && !serial) return {};
    if (s.device.empty()) {
        why = "output '" + s.url + "' needs a device";
        return "";
    }
    for (const std::string_view name : {"universe", "universe-size", "sync"}) {
        if (!given(name) && !(name == "sync" && s.sync != 0)) continue;
        why = "parameter " + std::string(name) + " is for e131:// and artnet://; " + (spi ? "spi:" : "serial:") +
              " has none";
        return name;
    }
    if (spi && !s.chip) {
        why = "output '" + s.url + "' needs the strip's chip, as in ?chip=ws2812; allowed: " + chip_names();
        return "chip";
    }
    std::string allowed;
    if (spi && s.speed_hz != 0 && !speed_fits_chip(*s.chip, s.speed_hz, allowed)) {
        why = "parameter speed is " + std::to_string(s.speed_hz) + "; allowed: " + allowed;
        return "speed";
    }
    if (s.channels != 3 && (spi || s.framing == serial_framing::adalight)) {
        why = std::string("parameter channels is 1; ") +
              (spi ? "an LED chip takes a colour, 3 channels" : "Adalight takes a colour per LED, 3 channels") +
              " (a single-colour board: leave channels out, colour=white)";
        return "channels";
    }
    return {};
}

} // namespace

int default_port(output_protocol protocol) {
    switch (protocol) {
    case output_protocol::ddp: return 4048;
    case output_protocol::e131: return 5568;
    case output_protocol::artnet: return 6454;
    case output_protocol::raw:
    case output_protocol::spi:
    case output_protocol::serial: return 0;
    }
    return 0;
}

bool set_output_parameter(output_settings& s, std::string_view name, std::string_view value, std::string& why) {
    wiring_settings& w = s.wiring;
    if (name == "first") return pick(name, value, corners, w.first, why);
    if (name == "runs") return pick(name, value, directions, w.runs, why);
    if (name == "zigzag") return pick(name, value, yes_no, w.zigzag, why);
    if (name == "rotate") {
        int degrees = 0;
        if (!whole_number(name, value, 0, 270, degrees, why) || degrees % 90 != 0) {
            why = "parameter rotate is '" + std::string(value) + "'; allowed: 0, 90, 180 or 270 (degrees clockwise)";
            return false;
        }
        w.rotate = degrees;
        return true;
    }
    if (name == "mirror") return pick(name, value, mirrorings, w.mirror, why);
    if (name == "tiles") return parse_tiles(value, w.tiles_across, w.tiles_down, why);
    if (name == "tile-first") return pick(name, value, corners, w.tile_first, why);
    if (name == "tile-runs") return pick(name, value, directions, w.tile_runs, why);
    if (name == "tile-zigzag") return pick(name, value, yes_no, w.tile_zigzag, why);
    if (name == "map") return path_value(name, value, "a map file (24 lines of 24 LED numbers)", w.map_file, why);
    if (name == "channels") {
        if (value != "1" && value != "3") {
            why = "parameter channels is '" + std::string(value) + "'; allowed: 1 (one per LED) or 3 (colour LEDs)";
            return false;
        }
        s.channels = value == "1" ? 1 : 3;
        return true;
    }
    if (name == "colour" || name == "color") return parse_colour(value, s.colour, why);
    if (name == "order") return parse_channel_order(value, s.channel_order, why);
    if (name == "gamma") return decimal_number(name, value, 1.0, 4.0, s.gamma, why, "from 1.0 (linear) to 4.0");
    if (name == "brightness") return whole_number(name, value, 0, 100, s.brightness, why);
    if (name == "current-limit") return whole_number(name, value, 0, 1000000, s.current_limit_ma, why);
    if (name == "channel-ma")
        return decimal_number(name, value, 0.1, 1000.0, s.channel_ma, why, "of mA from 0.1 to 1000");
    if (name == "send") return pick(name, value, policies, s.send, why);
    if (name == "universe") return whole_number(name, value, 0, 63999, s.universe, why);
    if (name == "universe-size") return whole_number(name, value, 1, 512, s.universe_size, why);
    if (name == "priority") return whole_number(name, value, 0, 200, s.priority, why);
    if (name == "source") {
        if (value.empty() || value.size() > 63) {
            why = "parameter source is " + std::to_string(value.size()) + " bytes long; allowed: 1 to 63 bytes";
            return false;
        }
        s.source_name = value;
        return true;
    }
    if (name == "cid") {
        uuid id{};
        if (!parse_uuid_text(value, id)) {
            why = "parameter cid is '" + std::string(value) + "'; allowed: a UUID, 8-4-4-4-12 hex digits";
            return false;
        }
        s.cid = value;
        return true;
    }
    if (name == "cid-file") return path_value(name, value, "a file that keeps the source id", s.cid_file, why);
    if (name == "net") return whole_number(name, value, 0, 127, s.net, why);
    if (name == "subnet") return whole_number(name, value, 0, 15, s.subnet, why);
    if (name == "sync") return parse_sync(s, value, why);
    // LEDs wired to this machine.
    if (name == "chip") {
        led_chip chip{};
        if (!chip_by_name(value, chip)) {
            why = "parameter chip is '" + std::string(value) + "'; allowed: " + chip_names();
            return false;
        }
        s.chip = chip;
        return true;
    }
    if (name == "speed") return whole_number(name, value, 1, 100'000'000, s.speed_hz, why);
    if (name == "protocol") return pick(name, value, framings, s.framing, why);
    if (name == "baud") return whole_number(name, value, 300, 4'000'000, s.baud, why);
    why = "unknown output parameter '" + std::string(name) + "'; allowed: " + std::string(parameter_names);
    return false;
}

bool parse_output_url(std::string_view url, output_settings& parsed, std::string& why) {
    parsed = {};
    parsed.url = url;
    if (url.starts_with("raw:")) {
        parsed.protocol = output_protocol::raw;
        parsed.raw_path = url.substr(4);
        if (parsed.raw_path.empty()) {
            why = "output 'raw:' needs '-' (standard output) or a path, as in raw:- or raw:/tmp/panel.fifo";
            return false;
        }
        return true;
    }
    // spi:DEVICE and serial:PORT, each with ?PARAMETER=VALUE&...
    for (const auto& [prefix, protocol] : {std::pair{std::string_view("spi:"), output_protocol::spi},
                                           std::pair{std::string_view("serial:"), output_protocol::serial}}) {
        if (!url.starts_with(prefix)) continue;
        parsed.protocol = protocol;
        const std::string_view rest = url.substr(prefix.size());
        const auto question = rest.find('?');
        parsed.device = rest.substr(0, question);
        if (parsed.device.empty()) {
            why = "output '" + std::string(url) + "' needs a device after '" + std::string(prefix) + "', as in " +
                  (protocol == output_protocol::spi ? "spi:/dev/spidev0.0?chip=ws2812" : "serial:/dev/ttyUSB0");
            return false;
        }
        const auto take = [&parsed](std::string_view name, std::string_view value, std::string& fault) {
            return set_output_parameter(parsed, name, value, fault);
        };
        return (question == std::string_view::npos || read_query(rest.substr(question + 1), take, why)) &&
               validate_output_settings(parsed, why);
    }
    constexpr std::array<choice<output_protocol>, 3> schemes = {{{"ddp", output_protocol::ddp},
                                                                  {"e131", output_protocol::e131},
                                                                  {"artnet", output_protocol::artnet}}};
    const auto separator = url.find("://");
    bool known = false;
    if (separator != std::string_view::npos) {
        for (const auto& scheme : schemes) {
            if (scheme.name == url.substr(0, separator)) {
                parsed.protocol = scheme.value;
                known = true;
            }
        }
    }
    if (!known) {
        why = "output '" + std::string(url) +
              "' is not understood; allowed: ddp://HOST[:PORT], e131://HOST[:PORT], e131://multicast, "
              "artnet://HOST[:PORT], raw:- or raw:PATH, spi:DEVICE?chip=CHIP, serial:PORT, each but raw with "
              "?PARAMETER=VALUE&...";
        return false;
    }
    std::string_view rest = url.substr(separator + 3);
    const auto question = rest.find('?');
    std::string_view authority = rest.substr(0, question);
    if (authority.ends_with('/')) authority.remove_suffix(1);
    if (!parse_host_and_port(authority, parsed, why)) return false;
    if (question == std::string_view::npos) return validate_output_settings(parsed, why);

    const auto take = [&parsed](std::string_view name, std::string_view value, std::string& fault) {
        return set_output_parameter(parsed, name, value, fault);
    };
    return read_query(rest.substr(question + 1), take, why) && validate_output_settings(parsed, why);
}

bool read_query(std::string_view query, const query_taker& take, std::string& why) {
    std::set<std::string, std::less<>> seen;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        if (equals == std::string_view::npos) {
            why = "parameter '" + std::string(name) + "' needs a value, as in " + std::string(name) + "=...";
            return false;
        }
        std::string value;
        if (!percent_decode(pair.substr(equals + 1), value)) {
            why = "parameter " + std::string(name) + " has a broken %-escape; allowed: %XX with two hex digits";
            return false;
        }
        if (!seen.insert(std::string(name)).second) {
            why = "parameter " + std::string(name) + " is given twice; allowed: once";
            return false;
        }
        if (!take(name, value, why)) return false;
    }
    return true;
}

bool validate_output_settings(const output_settings& s, std::string& why, std::string* parameter) {
    const std::vector<std::string_view> changed = changed_parameters(s);
    const auto refuse = [&](std::string_view about, std::string reason) {
        if (parameter != nullptr) *parameter = about;
        why = std::move(reason);
        return false;
    };
    // The first of `among` that is given, or the first of them: what a refusal is about.
    const auto first_changed = [&](std::initializer_list<std::string_view> among) {
        for (const std::string_view name : among)
            if (std::find(changed.begin(), changed.end(), name) != changed.end()) return name;
        return *among.begin();
    };
    if (s.protocol == output_protocol::raw) {
        if (s.raw_path.empty()) return refuse("", "a raw output needs '-' or a path");
        // The stream is the panel itself, for a program to read: nothing is wired, curved or dimmed.
        if (!changed.empty())
            return refuse(changed.front(), "a raw output writes the levels 0..63 as they are and takes no "
                                           "parameters; " + std::string(changed.front()) +
                                               " is for ddp://, e131:// and artnet://");
        return true;
    }
    const bool wired = s.protocol == output_protocol::spi || s.protocol == output_protocol::serial;
    if (!wired && s.host.empty() && !s.multicast) return refuse("", "output '" + s.url + "' needs a host");
    const wiring_settings& w = s.wiring;
    if (24 % w.tiles_across != 0 || 24 % w.tiles_down != 0)
        return refuse("tiles", "parameter tiles: each count must divide 24");
    if (!w.map_file.empty()) {
        std::string replaced;
        for (const std::string_view name : changed) {
            if (std::find(wiring_parameters.begin(), wiring_parameters.end(), name) == wiring_parameters.end())
                continue;
            replaced += (replaced.empty() ? "" : ", ") + std::string(name);
        }
        if (!replaced.empty())
            return refuse("map", "parameter map replaces the wiring parameters (" + replaced +
                                     "); give either map or those");
    }
    std::string wired_fault;
    if (const std::string_view about = wired_refusal(s, changed, wired_fault); !about.empty() || !wired_fault.empty())
        return refuse(about, wired_fault);
    if (wired) return true;
    const bool e131 = s.protocol == output_protocol::e131;
    const bool artnet = s.protocol == output_protocol::artnet;
    const output_settings defaults;
    if (!e131 && (s.priority != defaults.priority || s.source_name != defaults.source_name || !s.cid.empty() ||
                  !s.cid_file.empty()))
        return refuse(first_changed({"priority", "source", "cid", "cid-file"}),
                      "parameters priority, source, cid and cid-file are E1.31's; allowed only with e131://");
    if (s.protocol == output_protocol::ddp && s.sync != 0)
        return refuse("sync", "parameter sync is not for ddp://: DDP needs no synchronisation, the push flag on a "
                              "frame's last packet shows the frame whole");
    if (!artnet && (s.net != 0 || s.subnet != 0))
        return refuse(first_changed({"net", "subnet"}),
                      "parameters net and subnet are Art-Net's; allowed only with artnet://");
    if (s.protocol == output_protocol::ddp && (s.universe >= 0 || s.universe_size != defaults.universe_size))
        return refuse(first_changed({"universe", "universe-size"}),
                      "parameters universe and universe-size are for e131:// and artnet://; DDP has none");
    // A frame's universes follow each other from the first; all of them must be valid.
    const int channels = static_cast<int>(show::panel_bytes) * s.channels;
    const int universes = (channels + s.universe_size - 1) / s.universe_size;
    if (e131) {
        const int first = s.universe < 0 ? 1 : s.universe;
        if (first < 1 || first + universes - 1 > 63999)
            return refuse(first_changed({"universe", "universe-size", "channels"}),
                          "parameter universe is " + std::to_string(first) + "; allowed: 1 to " +
                              std::to_string(63999 - universes + 1) + " (a frame takes " + std::to_string(universes) +
                              " universes)");
    }
    if (artnet) {
        const int first = s.universe < 0 ? 0 : s.universe;
        if (first > 15)
            return refuse("universe", "parameter universe is " + std::to_string(first) + "; allowed for Art-Net: 0 to 15");
        const int port_address = (s.net << 8) | (s.subnet << 4) | first;
        if (port_address + universes - 1 > 32767)
            return refuse(first_changed({"universe", "subnet", "net", "universe-size", "channels"}),
                          "parameters net, subnet and universe leave no room for the frame's " +
                              std::to_string(universes) + " universes; allowed: a first port address up to " +
                              std::to_string(32767 - universes + 1));
    }
    return true;
}

const char* output_help_text() {
    return R"(Outputs (--output URL, as often as needed; in the window, the terminal and --headless):
  ddp://HOST[:PORT]      DDP, UDP port 4048
  e131://HOST[:PORT]     E1.31 (sACN) unicast, UDP port 5568; e131://multicast sends
                         each universe to its group 239.255.U/256.U%256
  artnet://HOST[:PORT]   Art-Net ArtDmx, UDP port 6454
  raw:- or raw:PATH      the 576 levels (0..63) of every tick, row by row, to standard
                         output, a FIFO or a file; takes no parameters
  spi:DEVICE?chip=CHIP   LEDs on this machine's SPI pins (spi:/dev/spidev0.0), CHIP one of
                         apa102, sk9822, ws2812, sk6812, sk6812-rgbw, ws2801;
                         speed=HZ (defaults: apa102, sk9822 4000000, ws2812 2400000,
                         sk6812 3200000, ws2801 1000000); a file or FIFO gets the bytes
  serial:PORT            a microcontroller on a serial port (serial:/dev/ttyUSB0),
                         protocol=adalight|tpm2  baud=115200 (up to 4000000); a frame
                         the port is still busy for is left out, not queued
  HOST is a name or an address, an IPv6 address in brackets: ddp://[fd00::7]:4048
  Parameters of the network, spi: and serial: outputs, as URL?NAME=VALUE&NAME=VALUE
  (spi: and serial: send in the chip's or the framing's own colour order; order=
  reorders before that, for a strip whose colours come out swapped):
  wiring   first=top-left|top-right|bottom-left|bottom-right  the first LED's corner
           runs=rows|columns  zigzag=no|yes (serpentine: every other run reversed)
           rotate=0|90|180|270 (the picture turned clockwise)
           mirror=none|horizontal|vertical|both (before turning)
           tiles=AxD (e.g. 3x3 of 8 x 8 panels, each wired by first, runs, zigzag)
           tile-first=top-left|...  tile-runs=rows|columns  tile-zigzag=yes|no
                     (the order of the tiles themselves)
           map=FILE  24 lines of 24 LED numbers, -1 for none (replaces the above)
  channels channels=3|1  colour=red|green|blue|white|RRGGBB (default red)
           order=rgb|rbg|grb|gbr|brg|bgr
  levels   gamma=2.8 (1.0..4.0)  brightness=100 (percent)
           current-limit=MA (0: none)  channel-ma=20 (mA of one channel at full)
  sending  send=every|changes (changes: only changed frames; both repeat a frame
           at least once a second)
  E1.31    universe=1  universe-size=510  priority=100 (0..200)  source=glowgrid
           cid=UUID  cid-file=PATH (default $XDG_STATE_HOME/glowgrid/e131-cid)
  Art-Net  net=0  subnet=0  universe=0 (0..15)  universe-size=510
  sync     E1.31 sync=no|UNIVERSE (data waits for a sync packet on UNIVERSE);
           Art-Net sync=no|yes (an ArtSync after every frame); DDP needs none
  A frame that needs more channels than universe-size goes on in the next universes.
)";
}

} // namespace glowgrid
