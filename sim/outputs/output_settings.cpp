// What an output URL says: the protocol, the host and the port, and the query's
// NAME=VALUE pairs, which the parameters' table (parameter_table.h) reads.
#include "outputs/output_settings.h"

#include "runtime/board.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string>

namespace glowgrid {
namespace {

// One row per protocol: how its URLs begin, its UDP port, the first universe a frame goes
// to unless one is given (-1: the protocol has none), its name in a refusal and, for LEDs
// wired to this machine, a URL that shows what follows the scheme.
struct protocol_row {
    output_protocol protocol;
    // Includes its punctuation, so its length is exactly what read_output_url cuts off the front.
    std::string_view scheme;
    int port;
    int first_universe;
    std::string_view spoken;
    // Also a marker: read_output_url treats the rows that have an example as device URLs.
    std::string_view example = {};
};

// The rows stand in the order of the output_protocol enumerators, because row_of uses the
// enumerator's value as the index.
constexpr std::array<protocol_row, 6> protocols = {{
    {output_protocol::ddp, "ddp://", 4048, -1, "DDP"},
    {output_protocol::e131, "e131://", 5568, 1, "E1.31"},
    {output_protocol::artnet, "artnet://", 6454, 0, "Art-Net"},
    {output_protocol::raw, "raw:", 0, -1, "raw:"},
    {output_protocol::spi, "spi:", 0, -1, "spi:", "spi:/dev/spidev0.0?chip=ws2812"},
    {output_protocol::serial, "serial:", 0, -1, "serial:", "serial:/dev/ttyUSB0"},
}};

constexpr const protocol_row& row_of(output_protocol protocol) {
    return protocols[static_cast<std::size_t>(protocol)];
}

// Checked while compiling: a protocol inserted in the enum but not at the same place in the table
// stops the build instead of giving another protocol's port.
static_assert([] {
    for (std::size_t i = 0; i < protocols.size(); ++i)
        if (static_cast<std::size_t>(protocols[i].protocol) != i) return false;
    return true;
}());

// A port number given in a URL, 1..65535.
bool port_number(std::string_view text, int& port) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character that is no digit, so "80x" fails on the end test;
    // "-5" and "70000" parse but fail the range. port is written only on success.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || parsed < 1 || parsed > 65535)
        return false;
    port = parsed;
    return true;
}

// Returns -1 for anything but a hex digit, which valid_ipv6_text also uses as a character test.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes in a query value; false for a broken escape.
bool percent_decode(std::string_view text, std::string& decoded) {
    // Only %XX is special, a '+' stays a plus. "a%20b" gives 2 * 16 + 0 = 32, a space between the
    // letters.
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%2" has size 2 and 0 + 2 >= 2, so it is refused
        // before text[i + 2] is read.
        if (i + 2 >= text.size()) return false;
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return true;
}

// Looks at length and characters only, so a dotted IPv4 address passes too. Whether the name
// resolves is not asked here.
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

// Needs parsed.url for its messages and parsed.protocol for the multicast case, so both are set
// before the call.
bool parse_host_and_port(std::string_view authority, output_settings& parsed, std::string& why) {
    std::string_view host = authority;
    std::string_view port;
    // Tells "host" from "host:". Without a colon the port stays 0, the protocol's own; with one,
    // an empty port is refused.
    bool port_given = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            why = "output '" + parsed.url + "': an IPv6 address needs its closing ']'";
            return false;
        }
        // For "[::1]:7000" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // rest is ":7000".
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
        // The last colon splits off the port. An unbracketed "fd00::7" leaves "fd00:" as host, and
        // the colon still in it leads to the hint about brackets.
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
    if (port_given && !port_number(port, parsed.port)) {
        why = "output '" + parsed.url + "': port is '" + std::string(port) +
              "'; allowed: a whole number from 1 to 65535";
        return false;
    }
    parsed.host = host;
    // Only E1.31 gives this word a meaning; for the other protocols it is an ordinary host name. A
    // port given with it has already been stored.
    if (parsed.protocol == output_protocol::e131 && host == "multicast") {
        parsed.multicast = true;
        parsed.host.clear();
    }
    return true;
}

} // namespace

int default_port(output_protocol protocol) { return row_of(protocol).port; }

int first_universe(const output_settings& settings) {
    const int first = row_of(settings.protocol).first_universe;
    // A protocol without universes answers -1 whatever the settings say; otherwise a negative
    // setting means not given. Art-Net with -1 gives 0, E1.31 with 7 gives 7, DDP with 7 gives -1.
    return first < 0 || settings.universe < 0 ? first : settings.universe;
}

std::string output_scheme(output_protocol protocol) { return std::string(row_of(protocol).scheme); }

std::string protocol_name(output_protocol protocol) { return std::string(row_of(protocol).spoken); }

bool read_output_url(std::string_view url, output_settings& parsed, std::string& why) {
    // Everything goes back to its default first, so parameters from elsewhere must be set after
    // this call. On a refusal parsed may be partly filled.
    parsed = {};
    parsed.url = url;
    // Handled before any splitting at '?', so the path is taken as written: raw:/tmp/a?b names the
    // file /tmp/a?b.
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
    for (const protocol_row& row : protocols) {
        if (row.example.empty() || !url.starts_with(row.scheme)) continue;
        parsed.protocol = row.protocol;
        const std::string_view rest = url.substr(row.scheme.size());
        const auto question = rest.find('?');
        // Without a '?' the position is npos and substr takes the whole rest. The device is not
        // percent-decoded; only query values are.
        parsed.device = rest.substr(0, question);
        if (parsed.device.empty()) {
            why = "output '" + std::string(url) + "' needs a device after '" + std::string(row.scheme) + "', as in " +
                  std::string(row.example);
            return false;
        }
        const auto take = [&parsed](std::string_view name, std::string_view value, std::string& fault) {
            return set_output_parameter(parsed, name, value, fault);
        };
        // A missing chip is no fault at this point; that is left to validate_output_settings, so a
        // caller can still add it.
        return question == std::string_view::npos || read_query(rest.substr(question + 1), take, why);
    }
    const auto separator = url.find("://");
    bool known = false;
    if (separator != std::string_view::npos) {
        for (const protocol_row& row : protocols) {
            // The compared part ends in "://", so the rows for raw:, spi: and serial: cannot
            // match, and neither can a longer or upper-case scheme.
            if (row.scheme == url.substr(0, separator + 3)) {
                parsed.protocol = row.protocol;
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
    if (question == std::string_view::npos) return true;

    const auto take = [&parsed](std::string_view name, std::string_view value, std::string& fault) {
        return set_output_parameter(parsed, name, value, fault);
    };
    return read_query(rest.substr(question + 1), take, why);
}

bool parse_output_url(std::string_view url, output_settings& parsed, std::string& why) {
    // The check of the whole runs only after a successful read, so why keeps the first fault.
    return read_output_url(url, parsed, why) && validate_output_settings(parsed, why);
}

bool read_query(std::string_view query, const query_taker& take, std::string& why) {
    std::set<std::string, std::less<>> seen;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Cuts the pair off the front, which ends the loop after the last one. Empty pairs, from
        // "&&" or a trailing '&', are skipped.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        // Splits at the first '=', so "x=a=b" has the value "a=b". "x=" passes an empty value on,
        // while "x" alone is refused.
        const auto equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        if (equals == std::string_view::npos) {
            why = "parameter '" + std::string(name) + "' needs a value, as in " + std::string(name) + "=...";
            return false;
        }
        std::string value;
        // Decoded after the split at '&' and '=', so %26 can put an '&' into a value without
        // ending the pair. Names are not decoded.
        if (!percent_decode(pair.substr(equals + 1), value)) {
            why = "parameter " + std::string(name) + " has a broken %-escape; allowed: %XX with two hex digits";
            return false;
        }
        // Two spellings of one parameter are the parameter given twice.
        const std::string_view own = parameter_named(name);
        // color followed by colour is refused, since both are recorded as colour. A name that is
        // no parameter's is recorded as written and goes on to take, which decides about it.
        if (!seen.insert(std::string(own.empty() ? name : own)).second) {
            why = "parameter " + std::string(own.empty() ? name : own) + " is given twice; allowed: once";
            return false;
        }
        // Pairs are applied as they are read, so a fault in a later one leaves the earlier ones
        // set.
        if (!take(name, value, why)) return false;
    }
    return true;
}

std::string output_help_text() {
    // Ports come from the protocol table, and the frame size and top level from the show's
    // constants, so the help follows when those change.
    const auto port = [](output_protocol protocol) { return std::to_string(default_port(protocol)); };
    return "Outputs (--output URL, as often as needed; in the window, the terminal and --headless):\n"
           "  ddp://HOST[:PORT]      DDP, UDP port " + port(output_protocol::ddp) + "\n"
           "  e131://HOST[:PORT]     E1.31 (sACN) unicast, UDP port " + port(output_protocol::e131) + "; e131://multicast\n"
           "                         sends each universe to its group 239.255.U/256.U%256\n"
           "  artnet://HOST[:PORT]   Art-Net ArtDmx, UDP port " + port(output_protocol::artnet) + "\n"
           "  raw:- or raw:PATH      the " + std::to_string(show::panel_bytes) + " levels (0.." +
           std::to_string(show::top_level) + ") of every tick, row by row, to standard\n"
           "                         output, a FIFO or a file; takes no parameters\n"
           "  spi:DEVICE?chip=CHIP   LEDs on this machine's SPI pins (spi:/dev/spidev0.0); a file or\n"
           "                         FIFO gets the same bytes\n"
           "  serial:PORT            a microcontroller on a serial port (serial:/dev/ttyUSB0); a frame\n"
           "                         the port is still busy for is left out, not queued\n"
           "  HOST is a name or an address, an IPv6 address in brackets: ddp://[fd00::7]:4048\n" +
           output_parameters_help();
}

} // namespace glowgrid
