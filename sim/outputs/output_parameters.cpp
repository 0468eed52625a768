// Reading, checking and listing the outputs' parameters, all through their table
// (parameter_table.h).
#include "outputs/output_settings.h"

#include "outputs/led_chips.h"
#include "outputs/parameter_table.h"
#include "runtime/board.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace glowgrid {
namespace {

// Finds a row by its name or its alias, null when neither matches. The test for an empty alias
// keeps an empty name from matching a row that has no alias.
const parameter_row* row_named(std::string_view name) {
    for (const parameter_row& row : parameter_rows())
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    return nullptr;
}

// Compares the spelled values, not what the user typed: a parameter written out with its default
// value counts as not given, and so is not refused where its family does not apply.
bool is_given(const parameter_row& row, const output_settings& s) {
    static const output_settings defaults;
    return row.spelled(s) != row.spelled(defaults);
}

std::string all_names() {
    std::vector<std::string> names;
    for (const parameter_row& row : parameter_rows())
        names.push_back(std::string(row.name) + (row.alias.empty() ? "" : " (or " + std::string(row.alias) + ")"));
    return spoken_list(names, ", ");
}

// "parameter a" or "parameters a, b and c": every parameter of the family.
std::string family_names(parameter_family which) {
    // The result ends in its verb, " is " or " are ", so the caller must append the rest of the
    // sentence.
    std::vector<std::string> names;
    for (const parameter_row& row : parameter_rows())
        if (row.belongs == which) names.emplace_back(row.name);
    return std::string(names.size() == 1 ? "parameter " : "parameters ") + spoken_list(names, " and ") +
           (names.size() == 1 ? " is " : " are ");
}

// "ddp://, e131:// and artnet://".
std::string schemes_of(unsigned takers) {
    std::vector<std::string> taking;
    // Bit p of takers stands for the protocol whose enum value is p: takers 5 (binary 101) names
    // the protocols 0 and 2. The loop ends when no set bit is left above.
    for (unsigned p = 0; (takers >> p) != 0; ++p)
        if (((takers >> p) & 1u) != 0) taking.push_back(output_scheme(static_cast<output_protocol>(p)));
    return spoken_list(taking, " and ");
}

// "    key   text", the text wrapped to the help's width under itself.
std::string help_line(const std::string& key, const std::string& text) {
    constexpr std::size_t indent = 4;
    constexpr std::size_t column = 26;
    constexpr std::size_t width = 88;
    std::string out(indent, ' ');
    out += key;
    std::size_t line_length = out.size();
    // A key of up to 21 characters ends at 25 with the indent and leaves at least one space before
    // the text column. A longer one gets a line of its own; resetting the length to 0 also keeps
    // the unsigned subtraction below from wrapping around.
    if (line_length + 1 > column) {
        out += '\n';
        line_length = 0;
    }
    out += std::string(column - line_length, ' ');
    line_length = column;
    std::size_t at = 0;
    bool first_word = true;
    while (at < text.size()) {
        // Without a further space find gives npos, which min turns into the end of the text, so
        // the last word is taken like the others.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = std::string_view(text).substr(at, space - at);
        // The 1 is the space before the word: at length 80 a word of 7 letters still fits into 88,
        // one of 8 starts a new line. A word is never split, and the first one stays beside its
        // key however long it is.
        if (!first_word && line_length + 1 + word.size() > width) {
            out += '\n' + std::string(column, ' ');
            line_length = column;
        } else if (!first_word) {
            out += ' ';
            ++line_length;
        }
        out += word;
        line_length += word.size();
        first_word = false;
        at = space + 1;
    }
    return out + '\n';
}

} // namespace

bool set_output_parameter(output_settings& s, std::string_view name, std::string_view value, std::string& why) {
    const parameter_row* row = row_named(name);
    if (row == nullptr) {
        why = "unknown output parameter '" + std::string(name) + "'; allowed: " + all_names();
        return false;
    }
    // Cleared so that text left from an earlier call is not taken for the setter's own message. A
    // setter that refuses without a message gets the general one below.
    why.clear();
    if (row->set(s, value, why)) return true;
    if (why.empty())
        why = "parameter " + std::string(row->name) + " is '" + std::string(value) + "'; allowed: " + row->allowed();
    return false;
}

std::vector<std::string_view> given_parameters(const output_settings& s) {
    std::vector<std::string_view> given;
    for (const parameter_row& row : parameter_rows())
        if (is_given(row, s)) given.push_back(row.name);
    return given;
}

std::vector<std::string_view> output_parameter_names() {
    std::vector<std::string_view> names;
    for (const parameter_row& row : parameter_rows()) names.push_back(row.name);
    return names;
}

// Turns an alias into the row's main name; an unknown name gives an empty view.
std::string_view parameter_named(std::string_view name) {
    const parameter_row* row = row_named(name);
    return row != nullptr ? row->name : std::string_view{};
}

bool shapes_channels(std::string_view name) {
    const parameter_row* row = row_named(name);
    return row != nullptr && family_of(row->belongs).shapes_channels;
}

// Checks run in a fixed order and the first that fails decides the message, so later ones may rely
// on earlier ones. On success neither why nor *parameter is touched; parameter may be null.
bool validate_output_settings(const output_settings& s, std::string& why, std::string* parameter) {
    std::vector<const parameter_row*> given;
    for (const parameter_row& row : parameter_rows())
        if (is_given(row, s)) given.push_back(&row);
    const auto refuse = [&](std::string_view about, std::string reason) {
        if (parameter != nullptr) *parameter = about;
        why = std::move(reason);
        return false;
    };
    // The first of `among` that is given, or the first of them: what a refusal is about.
    const auto first_given = [&](std::initializer_list<std::string_view> among) {
        // The order of `among` decides, not the table's: with both universe-size and channels
        // given, {"universe", "universe-size", "channels"} yields universe-size.
        for (const std::string_view name : among)
            for (const parameter_row* row : given)
                if (row->name == name) return name;
        return *among.begin();
    };
    if (s.protocol == output_protocol::raw) {
        if (s.raw_path.empty()) return refuse("", "a raw output needs '-' or a path");
        // The stream is the panel itself, for a program to read: nothing is wired, curved or dimmed.
        if (!given.empty())
            return refuse(given.front()->name,
                          "a raw output writes the levels 0..63 as they are and takes no parameters; " +
                              std::string(given.front()->name) + " is for " +
                              schemes_of(family_of(given.front()->belongs).takers));
        return true;
    }
    const bool spi = s.protocol == output_protocol::spi;
    const bool wired = spi || s.protocol == output_protocol::serial;
    if (wired && s.device.empty()) return refuse("", "output '" + s.url + "' needs a device");
    // Multicast needs no host, because each universe's group address is made from its number.
    if (!wired && s.host.empty() && !s.multicast) return refuse("", "output '" + s.url + "' needs a host");
    const wiring_settings& w = s.wiring;
    if (show::board_side % w.tiles_across != 0 || show::board_side % w.tiles_down != 0)
        return refuse("tiles", "parameter tiles: each count must divide " + std::to_string(show::board_side));
    if (!w.map_file.empty()) {
        std::string replaced;
        // Collects every conflicting parameter, so that the user sees them all in one message.
        for (const parameter_row* row : given)
            if (row->belongs == parameter_family::wiring) replaced += (replaced.empty() ? "" : ", ") + std::string(row->name);
        if (!replaced.empty())
            return refuse("map", "parameter map replaces the wiring parameters (" + replaced +
                                     "); give either map or those");
    }
    // Refuses a given parameter whose family this protocol does not take. The family supplies its
    // own reason if it has one; otherwise the message names the protocols it is for.
    for (const family_row& f : parameter_families()) {
        if ((f.takers & taken_by(s.protocol)) != 0) continue;
        for (const parameter_row* row : given)
            if (row->belongs == f.which)
                return refuse(row->name, family_names(f.which) +
                                             (f.refusal != nullptr ? f.refusal(s.protocol) : "for " + schemes_of(f.takers)));
    }
    // Must come before the speed check, which dereferences the chip.
    if (spi && !s.chip)
        return refuse("chip", "output '" + s.url + "' needs the strip's chip, as in ?chip=ws2812; allowed: " +
                                  chip_names());
    std::string speeds;
    // A speed of 0 skips this check. The call also fills in the allowed speeds for the message.
    if (spi && s.speed_hz != 0 && !speed_fits_chip(*s.chip, s.speed_hz, speeds))
        return refuse("speed", "parameter speed is " + std::to_string(s.speed_hz) + "; allowed: " + speeds);
    // A chip and Adalight take a colour per LED; TPM2 takes channels as they come.
    if (s.channels != 3 && (spi || (wired && s.framing == serial_framing::adalight)))
        return refuse("channels", "parameter channels is " + std::to_string(s.channels) + "; " +
                                      (spi ? "an LED chip takes a colour, 3 channels"
                                           : "Adalight takes a colour per LED, 3 channels") +
                                      " (a single-colour board: leave channels out, colour=white)");
    // A frame's universes follow each other from the first; all of them must be valid.
    const int channels = static_cast<int>(show::panel_bytes) * s.channels;
    // Division rounded up: 1200 channels at 510 per universe give (1200 + 509) / 510 = 3. The size
    // must not be 0.
    const int universes = (channels + s.universe_size - 1) / s.universe_size;
    const int first = first_universe(s);
    // The last universe is first + universes - 1, so a frame of 3 may start at 63997 at the latest
    // and then ends on 63999.
    if (s.protocol == output_protocol::e131 && (first < 1 || first + universes - 1 > 63999))
        return refuse(first_given({"universe", "universe-size", "channels"}),
                      "parameter universe is " + std::to_string(first) + "; allowed: 1 to " +
                          std::to_string(63999 - universes + 1) + " (a frame takes " + std::to_string(universes) +
                          " universes)");
    if (s.protocol == output_protocol::artnet) {
        // The universe fills only the low four bits of the port address; a larger one would run
        // into the subnet's bits in the OR below.
        if (first > 15)
            return refuse("universe", "parameter universe is " + std::to_string(first) + "; allowed for Art-Net: 0 to 15");
        // Packed as open_network_output does it, and the two must agree: net 1, subnet 2 and
        // universe 3 give 256 + 32 + 3 = 291. Only the upper end is checked, so a frame may run on
        // into the next subnet or net.
        const int port_address = (s.net << 8) | (s.subnet << 4) | first;
        if (port_address + universes - 1 > 32767)
            return refuse(first_given({"universe", "subnet", "net", "universe-size", "channels"}),
                          "parameters net, subnet and universe leave no room for the frame's " +
                              std::to_string(universes) + " universes; allowed: a first port address up to " +
                              std::to_string(32767 - universes + 1));
    }
    return true;
}

std::string output_parameters_help() {
    static const output_settings defaults;
    std::string help = "  Parameters, as URL?NAME=VALUE&NAME=VALUE, each with its default:\n";
    std::optional<parameter_family> heading;
    for (const parameter_row& row : parameter_rows()) {
        // A heading is written whenever the family changes, so the table must keep each family's
        // rows together or its heading would repeat. The optional starts empty, which gives the
        // first row its heading.
        if (row.belongs != heading) {
            heading = row.belongs;
            const family_row& f = family_of(row.belongs);
            help += "  " + std::string(f.heading) + " (" + schemes_of(f.takers) + "):\n";
        }
        const std::string value = row.spelled(defaults);
        const std::string key = std::string(row.name) + (value.empty() ? "" : "=" + value);
        help += help_line(key, std::string(row.help) + (row.alias.empty() ? "" : "; also " + std::string(row.alias)) +
                                   "; allowed: " + row.allowed());
    }
    return help + "  A frame that needs more channels than universe-size goes on in the next universes.\n";
}

} // namespace glowgrid
