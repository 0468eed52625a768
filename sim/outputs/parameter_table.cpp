// The rows of the outputs' parameters and the small readers and spellers they are made of.
#include "outputs/parameter_table.h"

#include "outputs/cid_store.h"
#include "outputs/led_chips.h"
#include "runtime/board.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace glowgrid {
namespace {

using family = parameter_family;

// One table of these serves all three jobs of a parameter: pick reads a name, name_in spells a
// value and choice_list says what is allowed. A row added to a table is therefore taken, shown and
// listed with no other change here.
template <typename T>
struct choice {
    std::string_view name;
    T value;
};

// The tables given to choice_row are template arguments by reference, so they have to stay objects
// with static storage; a table held in an ordinary local variable would not compile there.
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
// The parts are red, green and blue, in the order set_colour fills them from RRGGBB.
// colour_spelled looks here first, so a colour given as ff0000 is spelled back as "red".
constexpr std::array<choice<std::array<std::uint8_t, 3>>, 4> named_colours = {{
    {"red", {255, 0, 0}},
    {"green", {0, 255, 0}},
    {"blue", {0, 0, 255}},
    {"white", {255, 255, 255}},
}};
constexpr std::string_view colour_letters = "rgb"; // channel_order's 0, 1, 2

// "a, b or c" (`last` joins the last two).

template <typename T, std::size_t n>
std::string choice_list(const std::array<choice<T>, n>& table) {
    std::vector<std::string> names;
    for (const auto& c : table) names.emplace_back(c.name);
    return spoken_list(names);
}

// Names must match exactly, in case too. When none matches, `chosen` keeps its value, so a refused
// text leaves the setting as it was.
template <typename T, std::size_t n>
bool pick(std::string_view value, const std::array<choice<T>, n>& table, T& chosen) {
    for (const auto& c : table) {
        if (c.name == value) {
            chosen = c.value;
            return true;
        }
    }
    return false;
}

// Empty when no row has the value. colour_spelled relies on that to tell a colour without a name,
// which it then writes in hex.
template <typename T, std::size_t n>
std::string name_in(const std::array<choice<T>, n>& table, const T& value) {
    for (const auto& c : table)
        if (c.value == value) return std::string(c.name);
    return {};
}

// The whole text as a number in low..high.
template <typename T>
bool number_in(std::string_view text, T low, T high, T& number) {
    // Parsed into a local first, so `number` changes only once every check has passed; callers
    // pass the settings' own field. The bounds and `number` must all have the same type T, or the
    // call does not compile.
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check refuses trailing text, such as "12px", and from_chars itself skips no leading
    // blanks and takes no plus sign. A number too large for T comes back as an error. The
    // comparisons are negated on purpose: from_chars reads "nan" as a double, and NaN would slip
    // through `parsed < low || parsed > high`.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(parsed >= low) ||
        !(parsed <= high))
        return false;
    number = parsed;
    return true;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 2.2 is spelled "2.2". That takes at most 24 characters, so the buffer is large enough and the
// error code needs no check.
std::string decimal_text(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Completes a sentence that begins with the parameters' names, hence the lower-case start. It is
// the refusal of the universes family and also of sync, except for DDP.
std::string universes_refusal(output_protocol given) {
    return "for e131:// and artnet://; " + protocol_name(given) + " has none";
}

// Null where only raw: goes without, which refuses every parameter in its own words.
constexpr std::array<family_row, 10> families = {{
    {family::wiring, "wiring", network_outputs | wired_outputs, nullptr, true},
    {family::map, "wiring by a map file", network_outputs | wired_outputs, nullptr, true},
    {family::channels, "channels and levels", network_outputs | wired_outputs, nullptr, true},
    {family::sending, "sending", network_outputs | wired_outputs, nullptr, false},
    {family::universes, "E1.31 and Art-Net", taken_by(output_protocol::e131) | taken_by(output_protocol::artnet),
     universes_refusal, false},
    {family::e131, "E1.31", taken_by(output_protocol::e131),
     [](output_protocol) { return std::string("E1.31's; allowed only with e131://"); }, false},
    {family::artnet, "Art-Net", taken_by(output_protocol::artnet),
     [](output_protocol) { return std::string("Art-Net's; allowed only with artnet://"); }, false},
    {family::sync, "synchronisation", taken_by(output_protocol::e131) | taken_by(output_protocol::artnet),
     [](output_protocol given) {
         // DDP gets a reason of its own; the other protocols without sync are refused in the same
         // words as for the universes.
         if (given != output_protocol::ddp) return universes_refusal(given);
         return std::string("not for ddp://: DDP needs no synchronisation, the push flag on a frame's last "
                            "packet shows the frame whole");
     },
     false},
    {family::spi, "LEDs on SPI pins", taken_by(output_protocol::spi),
     [](output_protocol) { return std::string("for spi: outputs"); }, false},
    {family::serial, "a microcontroller on a serial port", taken_by(output_protocol::serial),
     [](output_protocol) { return std::string("for serial: outputs"); }, false},
}};

// family_of uses the enumerator's value as an index into this table, so each row must stand at its
// enumerator's place. A family put into the middle of the enum without its row in the same place
// here stops the build instead of giving another family's heading and takers.
static_assert([] {
    for (std::size_t i = 0; i < families.size(); ++i)
        if (static_cast<std::size_t>(families[i].which) != i) return false;
    return true;
}());

// A parameter that picks one of a table's names; `field` finds it in the settings.
template <auto field, const auto& table>
constexpr parameter_row choice_row(std::string_view name, family belongs, std::string_view help) {
    // The row holds plain function pointers, and only lambdas without captures convert to those.
    // That is why `field` and `table` are template arguments: each pair gets its own set of
    // functions. The setter leaves its third argument alone, so a refusal is the general one built
    // from the allowed text.
    return {name, belongs, help,
            [](output_settings& s, std::string_view value, std::string&) { return pick(value, table, field(s)); },
            [](const output_settings& s) { return name_in(table, field(s)); }, [] { return choice_list(table); }};
}

// The bounds are int and number_in deduces a single type, so the field must be an int as well.
// Both bounds are allowed values, and the same two numbers make the check and the text, so these
// cannot drift apart.
template <auto field, int low, int high>
constexpr parameter_row whole_row(std::string_view name, family belongs, std::string_view help) {
    return {name, belongs, help,
            [](output_settings& s, std::string_view value, std::string&) { return number_in(value, low, high, field(s)); },
            [](const output_settings& s) { return std::to_string(field(s)); },
            [] { return "a whole number from " + std::to_string(low) + " to " + std::to_string(high); }};
}

// The range in tenths, as not every compiler takes a double for a template's argument;
// `allowed` says it in its own words ("from 1.0 (linear) to 4.0").
template <auto field, int low_tenths, int high_tenths>
constexpr parameter_row decimal_row(std::string_view name, family belongs, std::string_view help,
                                    std::string (*allowed)()) {
    return {name, belongs, help,
            [](output_settings& s, std::string_view value, std::string&) {
                // Dividing by 10.0 makes the bounds doubles: 10 and 40 become 1.0 and 4.0 for
                // gamma, 1 and 10000 become 0.1 and 1000 for channel-ma. The `allowed` text is
                // written by hand, so it has to be changed along with the tenths.
                return number_in(value, low_tenths / 10.0, high_tenths / 10.0, field(s));
            },
            [](const output_settings& s) { return decimal_text(field(s)); }, allowed};
}

// A file's path, which must not be empty; `allowed` says what the file holds.
template <auto field, const std::string_view& name, std::string (*allowed)()>
constexpr parameter_row path_row(family belongs, std::string_view help) {
    // The name is a template argument here, unlike in the other row makers, because the setter
    // needs it for its refusal and cannot capture it. Only the text is checked and stored; the
    // file is not opened at this point.
    return {name, belongs, help,
            [](output_settings& s, std::string_view value, std::string& why) {
                if (value.empty()) {
                    why = "parameter " + std::string(name) + " is empty; allowed: " + allowed();
                    return false;
                }
                field(s) = value;
                return true;
            },
            [](const output_settings& s) { return field(s); }, allowed};
}

bool set_rotate(output_settings& s, std::string_view value, std::string&) {
    int degrees = 0;
    // The range alone would let 45 through; its remainder of 45 refuses it. What is left is 0, 90,
    // 180 and 270, while 360 is already out of range.
    if (!number_in(value, 0, 270, degrees) || degrees % 90 != 0) return false;
    s.wiring.rotate = degrees;
    return true;
}

// ACROSSxDOWN, each a divisor of the board's side.
bool set_tiles(output_settings& s, std::string_view value, std::string&) {
    const auto x = value.find('x');
    int across = 0;
    int down = 0;
    // The order of the tests matters: substr needs an x that was found, and the lower bound of 1
    // keeps the remainders from dividing by zero. The split is at the first x, so "3x3x3" leaves
    // "3x3" for the second number, which number_in refuses.
    if (x == std::string_view::npos || !number_in(value.substr(0, x), 1, show::board_side, across) ||
        !number_in(value.substr(x + 1), 1, show::board_side, down) || show::board_side % across != 0 ||
        show::board_side % down != 0)
        return false;
    // Stored only when both numbers are good, so a refused value never leaves one half of a pair
    // behind.
    s.wiring.tiles_across = across;
    s.wiring.tiles_down = down;
    return true;
}

// The divisors are worked out from the board's side by the same test as in set_tiles. Were the
// side 12, the list would read "1, 2, 3, 4, 6, 12".
std::string tiles_allowed() {
    std::string divisors;
    for (int d = 1; d <= show::board_side; ++d)
        if (show::board_side % d == 0) divisors += (divisors.empty() ? "" : ", ") + std::to_string(d);
    return "ACROSSxDOWN, each a divisor of " + std::to_string(show::board_side) + " (" + divisors + "), e.g. 3x3";
}

bool set_channels(output_settings& s, std::string_view value, std::string&) {
    // Compares the text and not a number, so "03" is refused as well as "2".
    if (value != "1" && value != "3") return false;
    s.channels = value == "1" ? 1 : 3;
    return true;
}

// A named colour or RRGGBB in hex.
bool set_colour(output_settings& s, std::string_view value, std::string&) {
    // Names are tried before hex. The two cannot be confused, as no name in the table is six
    // characters long.
    if (pick(value, named_colours, s.colour)) return true;
    // All six characters are checked here because the results of from_chars below are not looked
    // at. The cast is needed since isxdigit is undefined for a negative char, which a byte above
    // 127 can be.
    if (value.size() != 6 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    // Two digits for each part: "ff8000" gives 255, 128 and 0. Upper-case digits are read the same
    // way.
    for (std::size_t i = 0; i < 3; ++i)
        std::from_chars(value.data() + 2 * i, value.data() + 2 * i + 2, s.colour[i], 16);
    return true;
}

// Builds the list itself instead of calling choice_list, so that the hex form becomes the last
// item: "red, green, blue, white or RRGGBB in hex".
std::string colour_allowed() {
    std::vector<std::string> names;
    for (const auto& c : named_colours) names.emplace_back(c.name);
    names.emplace_back("RRGGBB in hex");
    return spoken_list(names);
}

std::string colour_spelled(const output_settings& s) {
    const std::string named = name_in(named_colours, s.colour);
    if (!named.empty()) return named;
    std::string hex;
    for (const std::uint8_t part : s.colour) {
        constexpr std::string_view digits = "0123456789abcdef";
        // The upper four bits give the first digit and the lower four the second: 128 is 0x80, so
        // "80". Hex is spelled in lower case, however it was typed.
        hex += digits[part >> 4];
        hex += digits[part & 15];
    }
    return hex;
}

// Each of r, g and b once, in either case.
bool set_order(output_settings& s, std::string_view value, std::string&) {
    std::array<std::uint8_t, 3> order{};
    bool seen[3] = {false, false, false};
    // With exactly three characters, each one of r, g or b and none seen twice, every colour must
    // occur once, so no separate test for a missing one is needed.
    if (value.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        // Lowers only A to Z by arithmetic, which does not depend on the locale as tolower does.
        // "GRB" becomes 1, 0, 2 in `order` and is spelled back as "grb".
        const char lower = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
        const auto colour = colour_letters.find(lower);
        if (colour == std::string_view::npos || seen[colour]) return false;
        seen[colour] = true;
        order[i] = static_cast<std::uint8_t>(colour);
    }
    s.channel_order = order;
    return true;
}

// The inverse of set_order. Indexing a string_view is not checked, so each entry of channel_order
// must be 0, 1 or 2, which is all that set_order stores.
std::string order_spelled(const output_settings& s) {
    std::string letters;
    for (const std::uint8_t colour : s.channel_order) letters += colour_letters[colour];
    return letters;
}

// One range that spans both protocols; s.protocol is not looked at here. A negative universe means
// not set, as its row's speller shows, and the lower bound of 0 keeps a given text from producing
// that.
bool set_universe(output_settings& s, std::string_view value, std::string&) {
    return number_in(value, 0, 63999, s.universe);
}

// An allowed text gets no settings, so this makes default ones for each protocol and asks
// first_universe what they start with. The defaults shown thus follow that function, while the
// upper ends are written out here.
std::string universe_allowed() {
    output_settings e131;
    e131.protocol = output_protocol::e131;
    output_settings artnet;
    artnet.protocol = output_protocol::artnet;
    return "a whole number, for E1.31 from " + std::to_string(first_universe(e131)) +
           " (the default) to 63999, for Art-Net from " + std::to_string(first_universe(artnet)) +
           " (the default) to 15";
}

bool set_source(output_settings& s, std::string_view value, std::string& why) {
    // Counts bytes, not characters, so a letter that takes two bytes in UTF-8 counts twice. E1.31
    // gives the name a field of 64 bytes including its closing null, which leaves 63.
    if (value.empty() || value.size() > 63) {
        why = "parameter source is " + std::to_string(value.size()) + " bytes long; allowed: 1 to 63 bytes";
        return false;
    }
    s.source_name = value;
    return true;
}

bool set_cid(output_settings& s, std::string_view value, std::string&) {
    // Parsed only to check the form. The text itself is kept, so the id is spelled back just as it
    // was typed.
    uuid id{};
    if (!parse_uuid_text(value, id)) return false;
    s.cid = value;
    return true;
}

// E1.31 names the universe its sync packets go to; the others only say yes or no.
bool set_sync(output_settings& s, std::string_view value, std::string& why) {
    // 0 stands for no synchronisation with every protocol, which is why the range for E1.31 below
    // starts at 1.
    if (value == "no") {
        s.sync = 0;
        return true;
    }
    // What is allowed depends on the protocol, so s.protocol must be set before this is called.
    if (s.protocol != output_protocol::e131) {
        if (value != "yes") {
            why = "parameter sync is '" + std::string(value) + "'; allowed: yes (an ArtSync after every frame) or no";
            return false;
        }
        // Only a mark for yes here, not a universe; sync_spelled turns it back into "yes".
        s.sync = 1;
        return true;
    }
    if (!number_in(value, 1, 63999, s.sync)) {
        why = "parameter sync is '" + std::string(value) +
              "'; allowed for E1.31: no, or the universe of the sync packets, 1 to 63999";
        return false;
    }
    return true;
}

std::string sync_spelled(const output_settings& s) {
    if (s.sync == 0) return "no";
    return s.protocol == output_protocol::e131 ? std::to_string(s.sync) : "yes";
}

bool set_chip(output_settings& s, std::string_view value, std::string&) {
    // Looked up into a local, so an unknown name leaves s.chip as it was, still empty if no chip
    // had been chosen. The chip's row tests for that before spelling a name.
    led_chip chip{};
    if (!chip_by_name(value, chip)) return false;
    s.chip = chip;
    return true;
}

// Every chip's clocks, as speed_fits_chip says them for a clock none takes.
std::string speed_allowed() {
    std::vector<std::string> ranges;
    // Written out by hand, so a new chip shows up in the allowed speeds only once it is added
    // here.
    for (led_chip chip : {led_chip::apa102, led_chip::sk9822, led_chip::ws2812, led_chip::sk6812,
                          led_chip::sk6812_rgbw, led_chip::ws2801}) {
        std::string range;
        // Called for the text it leaves in `range`; the result is of no interest, so it is
        // dropped.
        speed_fits_chip(chip, 0, range);
        ranges.push_back(std::move(range));
    }
    // Joined with "and" since the ranges hold side by side, each for its own chip, and are not
    // alternatives to choose from.
    return spoken_list(ranges, " and ");
}

// The generic parameter lets one accessor serve both sides of a row: a writable reference for the
// setter, a const one for the speller. The `auto&` result matters, as a plain auto would return a
// copy and the setter would change nothing in the settings. Having no captures, these lambdas can
// be template arguments.
constexpr auto first_field = [](auto& s) -> auto& { return s.wiring.first; };
constexpr auto runs_field = [](auto& s) -> auto& { return s.wiring.runs; };
constexpr auto zigzag_field = [](auto& s) -> auto& { return s.wiring.zigzag; };
constexpr auto mirror_field = [](auto& s) -> auto& { return s.wiring.mirror; };
constexpr auto tile_first_field = [](auto& s) -> auto& { return s.wiring.tile_first; };
constexpr auto tile_runs_field = [](auto& s) -> auto& { return s.wiring.tile_runs; };
constexpr auto tile_zigzag_field = [](auto& s) -> auto& { return s.wiring.tile_zigzag; };
constexpr auto map_field = [](auto& s) -> auto& { return s.wiring.map_file; };
constexpr auto gamma_field = [](auto& s) -> auto& { return s.gamma; };
constexpr auto brightness_field = [](auto& s) -> auto& { return s.brightness; };
constexpr auto current_limit_field = [](auto& s) -> auto& { return s.current_limit_ma; };
constexpr auto channel_ma_field = [](auto& s) -> auto& { return s.channel_ma; };
constexpr auto send_field = [](auto& s) -> auto& { return s.send; };
constexpr auto universe_size_field = [](auto& s) -> auto& { return s.universe_size; };
constexpr auto priority_field = [](auto& s) -> auto& { return s.priority; };
constexpr auto cid_file_field = [](auto& s) -> auto& { return s.cid_file; };
constexpr auto net_field = [](auto& s) -> auto& { return s.net; };
constexpr auto subnet_field = [](auto& s) -> auto& { return s.subnet; };
constexpr auto framing_field = [](auto& s) -> auto& { return s.framing; };
constexpr auto baud_field = [](auto& s) -> auto& { return s.baud; };

// Named constants because path_row takes the name by reference: a string_view cannot be a template
// argument by value, and a string literal cannot be one either.
constexpr std::string_view map_name = "map";
constexpr std::string_view cid_file_name = "cid-file";
std::string map_allowed() {
    const std::string side = std::to_string(show::board_side);
    return "the path of a map file (" + side + " lines of " + side + " LED numbers)";
}
std::string cid_file_allowed() { return "the path of a file that keeps the source id"; }

// In the order --help lists them and a refusal names them, a family's rows together.
constexpr std::array parameters = {
    choice_row<first_field, corners>("first", family::wiring, "the corner of the first LED, seen from the front"),
    choice_row<runs_field, directions>("runs", family::wiring, "the LEDs follow each other along rows or columns"),
    choice_row<zigzag_field, yes_no>("zigzag", family::wiring, "serpentine: every other run goes back"),
    parameter_row{"rotate", family::wiring, "the picture turned clockwise (after mirror)", set_rotate,
                  [](const output_settings& s) { return std::to_string(s.wiring.rotate); },
                  [] { return std::string("0, 90, 180 or 270 (degrees clockwise)"); }},
    choice_row<mirror_field, mirrorings>("mirror", family::wiring, "the picture mirrored"),
    parameter_row{"tiles", family::wiring, "tiles across and down, each wired by first, runs and zigzag", set_tiles,
                  [](const output_settings& s) {
                      return std::to_string(s.wiring.tiles_across) + "x" + std::to_string(s.wiring.tiles_down);
                  },
                  tiles_allowed},
    choice_row<tile_first_field, corners>("tile-first", family::wiring, "the corner of the first tile"),
    choice_row<tile_runs_field, directions>("tile-runs", family::wiring, "the tiles follow each other along rows or columns"),
    choice_row<tile_zigzag_field, yes_no>("tile-zigzag", family::wiring, "every other run of tiles goes back"),
    path_row<map_field, map_name, map_allowed>(family::map,
                                               "a line of LED numbers per row, -1 for none, in place of the wiring above"),
    parameter_row{"channels", family::channels, "channels per LED", set_channels,
                  [](const output_settings& s) { return std::to_string(s.channels); },
                  [] { return std::string("1 (one per LED) or 3 (colour LEDs)"); }},
    parameter_row{"colour", family::channels, "the colour of a full LED (3 channels)", set_colour, colour_spelled,
                  colour_allowed,
                  "color"},
    parameter_row{"order", family::channels, "the order of the three channels (spi: and serial: then send them in the chip's or the framing's own order)",
                  set_order, order_spelled,
                  [] { return std::string("rgb, rbg, grb, gbr, brg or bgr"); }},
    decimal_row<gamma_field, 10, 40>("gamma", family::channels, "level 0..63 to 255 * (level / 63) ^ gamma",
                                       [] { return std::string("a number from 1.0 (linear) to 4.0"); }),
    whole_row<brightness_field, 0, 100>("brightness", family::channels, "percent, after the curve"),
    whole_row<current_limit_field, 0, 1000000>("current-limit", family::channels,
                                               "the most mA a frame may draw, by estimate; 0: no limit"),
    decimal_row<channel_ma_field, 1, 10000>("channel-ma", family::channels, "mA of one channel at full",
                                               [] { return std::string("a number of mA from 0.1 to 1000"); }),
    choice_row<send_field, policies>("send", family::sending,
                                     "every frame, or only changed ones; both repeat one at least once a second"),
    parameter_row{"universe", family::universes, "the first universe; a frame goes on in the next ones", set_universe,
                  [](const output_settings& s) { return s.universe < 0 ? std::string() : std::to_string(s.universe); },
                  universe_allowed},
    whole_row<universe_size_field, 1, 512>("universe-size", family::universes, "channels per universe"),
    whole_row<priority_field, 0, 200>("priority", family::e131, "the priority receivers choose sources by"),
    parameter_row{"source", family::e131, "the source's name", set_source,
                  [](const output_settings& s) { return s.source_name; },
                  [] { return std::string("1 to 63 bytes"); }},
    parameter_row{"cid", family::e131, "the source id; by default this installation's own", set_cid,
                  [](const output_settings& s) { return s.cid; },
                  [] { return std::string("a UUID, 8-4-4-4-12 hex digits"); }},
    path_row<cid_file_field, cid_file_name, cid_file_allowed>(
        family::e131, "where this installation's id is kept (by default $XDG_STATE_HOME/glowgrid/e131-cid)"),
    whole_row<net_field, 0, 127>("net", family::artnet, "the Art-Net net"),
    whole_row<subnet_field, 0, 15>("subnet", family::artnet, "the Art-Net sub-net"),
    parameter_row{"sync", family::sync,
                  "E1.31: the universe of the sync packets the data waits for; Art-Net yes: an ArtSync after "
                  "every frame",
                  set_sync, sync_spelled,
                  [] { return std::string("no, the universe of the sync packets (E1.31, 1 to 63999) or yes (Art-Net)"); }},
    parameter_row{"chip", family::spi, "the strip's chip; required", set_chip,
                  [](const output_settings& s) { return s.chip ? std::string(chip_name(*s.chip)) : std::string(); },
                  chip_names},
    parameter_row{"speed", family::spi, "the bus clock in Hz; by default the chip's own",
                  [](output_settings& s, std::string_view value, std::string&) {
                      // The lower bound keeps out 0, which stands for a speed not set and is
                      // spelled as an empty text. The chip is not looked at here, so this is only
                      // the outer range, wider than the ranges speed_allowed lists.
                      return number_in(value, 1, 100'000'000, s.speed_hz);
                  },
                  [](const output_settings& s) { return s.speed_hz == 0 ? std::string() : std::to_string(s.speed_hz); },
                  speed_allowed},
    choice_row<framing_field, framings>("protocol", family::serial, "the framing the microcontroller reads"),
    whole_row<baud_field, 300, 4'000'000>("baud", family::serial, "the port's rate in bits per second"),
};

// Comparing each row with the one before it is enough to show that the whole table ascends by the
// enumerators' values; equal neighbours are rows of one family. A new row therefore goes next to
// its family's others, not at the end.
static_assert([] {
    for (std::size_t i = 1; i < parameters.size(); ++i)
        if (parameters[i].belongs < parameters[i - 1].belongs) return false;
    return true;
}(), "a family's rows stand together, in the families' order");

} // namespace

// Both spans view constexpr arrays with static storage, so they stay valid for the whole run and
// callers may keep them or references to their rows.
std::span<const family_row> parameter_families() { return families; }
std::span<const parameter_row> parameter_rows() { return parameters; }

std::string spoken_list(const std::vector<std::string>& items, std::string_view last) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The joiner goes in front of an item, so `last` is used just before the final one: three
        // items give "a, b or c", two give "a or b". A single item stands alone and an empty list
        // gives an empty text.
        if (i > 0) list += i + 1 == items.size() ? last : ", ";
        list += items[i];
    }
    return list;
}

} // namespace glowgrid
