// What one output is: where it sends (the URL's protocol, host and port) and how the
// board behind it is wired and driven (the URL's query parameters). One plain struct,
// filled from `--output` URLs or, parameter by parameter, from any other source of
// name = value pairs (a configuration file's table), then checked as a whole.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

enum class output_protocol { ddp, e131, artnet, raw, spi, serial };

// LEDs wired to this machine: the chip on an SPI bus (spi:), the framing a
// microcontroller on a serial port reads (serial:).
enum class led_chip { apa102, sk9822, ws2812, sk6812, sk6812_rgbw, ws2801 };
enum class serial_framing { adalight, tpm2 };

// The most outputs one glowgrid drives, from a config file or the command line: well
// beyond the 5,000 one player keeps at the show's rate, and a bound on what a file may ask.
inline constexpr std::size_t most_outputs = 10000;

// A corner of the board (or of a tile, or of the grid of tiles) as seen from the front.
enum class corner { top_left, top_right, bottom_left, bottom_right };

// Whether the LEDs (or tiles) follow each other along rows or along columns.
enum class run_direction { rows, columns };

enum class mirroring { none, horizontal, vertical, both };

enum class send_policy {
    every_frame, // every stepped frame, and a repeat at least once a second while paused
    changes,     // only frames whose output values changed, and a repeat at least once a second
};

// How the 576 panel positions reach LED numbers. Without a map file, the board is
// tiles_across × tiles_down tiles (1 × 1: one strip); each tile is wired from its
// `first` corner along `runs`, zig-zag or not, and the tiles follow each other from
// `tile_first` along `tile_runs`. The picture is mirrored, then turned clockwise by
// `rotate` degrees, before it reaches the LEDs.
struct wiring_settings {
    corner first = corner::top_left;
    run_direction runs = run_direction::rows;
    bool zigzag = false;
    int rotate = 0; // 0, 90, 180 or 270
    mirroring mirror = mirroring::none;
    int tiles_across = 1;
    int tiles_down = 1;
    corner tile_first = corner::top_left;
    run_direction tile_runs = run_direction::rows;
    bool tile_zigzag = true;
    std::string map_file; // non-empty: 24 lines of 24 LED numbers (-1 for none) replace all of the above

    bool operator==(const wiring_settings&) const = default;
};

// How soon an output's host name is looked up again (name_resolver): while it resolves,
// to follow a changed address; while it does not, to notice when it does. No URL
// parameter sets it; the tests shorten it.
struct resolve_timing {
    std::chrono::milliseconds again{30000};
    std::chrono::milliseconds retry{5000};

    bool operator==(const resolve_timing&) const = default;
};

struct output_settings {
    output_protocol protocol = output_protocol::ddp;
    std::string url;       // as given, for messages and status
    std::string host;      // name or address; empty for e131://multicast and raw outputs
    int port = 0;          // 0: the protocol's own (DDP 4048, E1.31 5568, Art-Net 6454)
    bool multicast = false; // e131://multicast: each universe to its own group 239.255.u/256.u%256
    std::string raw_path;  // raw: "-" for standard output, otherwise a file or FIFO

    // LEDs wired to this machine (spi:, serial:).
    std::string device;        // the SPI device or serial port; a file or FIFO gets the same bytes
    std::optional<led_chip> chip; // spi: which chip the strip has; required
    int speed_hz = 0;          // spi: the bus clock; 0: the chip's own default
    serial_framing framing = serial_framing::adalight; // serial
    int baud = 115200;         // serial: bits per second

    wiring_settings wiring;

    int channels = 3;                                    // 1 (one dimmer per LED) or 3 (a colour per LED)
    std::array<std::uint8_t, 3> colour = {255, 0, 0};    // red, green, blue of a full LED (3 channels)
    std::array<std::uint8_t, 3> channel_order = {0, 1, 2}; // which of red (0), green (1), blue (2) goes first, second, third
    double gamma = 2.8;        // level 0..63 → 255 · (level / 63) ^ gamma
    int brightness = 100;      // percent, 0..100
    int current_limit_ma = 0;  // 0: no limit; otherwise the budget of one frame in mA
    double channel_ma = 20.0;  // mA one channel draws at 255
    send_policy send = send_policy::every_frame;

    int universe = -1;         // first universe; -1: the protocol's first (first_universe)
    int universe_size = 510;   // channels per universe (E1.31, Art-Net), 1..512
    int priority = 100;        // E1.31, 0..200
    std::string source_name = "glowgrid"; // E1.31, at most 63 bytes
    std::string cid;           // E1.31 source id as a UUID; empty: this installation's own
    std::string cid_file;      // E1.31: where this installation's id is kept; empty: the state folder
    int net = 0;               // Art-Net, 0..127
    int subnet = 0;            // Art-Net, 0..15
    // Synchronisation, so that boards spread over several controllers change at once:
    // E1.31 the universe of the sync packets (1..63999), Art-Net 1 for an ArtSync after
    // every frame; 0 for none. DDP needs none (its push flag shows a frame whole).
    int sync = 0;
    resolve_timing lookups; // a host name's, when the URL names one

    bool operator==(const output_settings&) const = default;
};

// Reads a whole `--output` URL: protocol, host, port and query parameters. False with
// one line naming the part or parameter and what is allowed.
bool parse_output_url(std::string_view url, output_settings& parsed, std::string& why);

// Reads a URL as parse_output_url does but leaves the checks of the whole to
// validate_output_settings, for a caller that sets more parameters first (a config
// file's keys beside its url: an spi: output's chip).
bool read_output_url(std::string_view url, output_settings& parsed, std::string& why);

// Sets one parameter by its name as the URL's query spells it (`brightness`, `first`,
// ...) from its text. False with one line naming the parameter and what is allowed.
bool set_output_parameter(output_settings& settings, std::string_view name, std::string_view value,
                          std::string& why);

// Reads a URL's query: NAME=VALUE pairs joined by '&', values with %XX escapes, each
// name at most once, handing every pair to `take` in turn. False with one line at the
// first fault, the query's or take's (which sets the line).
using query_taker = std::function<bool(std::string_view name, std::string_view value, std::string& why)>;
bool read_query(std::string_view query, const query_taker& take, std::string& why);

// Checks what only the whole set of parameters can tell: tiles that divide the board,
// a universe range that fits, parameters that do not go with the protocol or with each
// other (a raw output takes none, a map replaces the wiring parameters), a device for
// spi: and serial:, a chip for spi: and a speed it works at, 3 channels where a chip or
// Adalight takes a colour per LED. Files (the
// map) are read when the output opens. On a refusal, `parameter` (when given) is set to
// the name of the parameter it is about, so a config file can point at its line.
bool validate_output_settings(const output_settings& settings, std::string& why, std::string* parameter = nullptr);

// The parameters given, that is set to anything but their defaults, by their names in
// the query and in the order --help lists them.
std::vector<std::string_view> given_parameters(const output_settings& settings);

// Every parameter's name, in the order --help lists them.
std::vector<std::string_view> output_parameter_names();

// The parameter's own name for a name or another spelling of it (`color` is `colour`);
// empty for a name that is no parameter's.
std::string_view parameter_named(std::string_view name);

// True for a parameter that changes the channels a frame becomes (the wiring, the map,
// the channels and levels), false for one about sending them or for no parameter.
bool shapes_channels(std::string_view name);

// The protocol's default UDP port.
int default_port(output_protocol protocol);

// The first universe a frame goes to: the one given, or the protocol's first (E1.31 1,
// Art-Net 0); -1 for a protocol without universes.
int first_universe(const output_settings& settings);

// How a URL of the protocol begins: "ddp://", ..., "raw:", "spi:", "serial:".
std::string output_scheme(output_protocol protocol);

// The protocol as a refusal names it: "DDP", "E1.31", "Art-Net", or the scheme of one
// that is no network protocol ("spi:").
std::string protocol_name(output_protocol protocol);

// What `--help` prints about outputs and their parameters; the second part alone.
std::string output_help_text();
std::string output_parameters_help();

} // namespace glowgrid
