#include "options/options.h"

#include "host_io/command_line.h"
#include "host_io/data_folder.h"
#include "show_binding/show_time.h"
#include "recorder/recording_name.h"
#include "shipped_opening.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace glowgrid {
namespace {

// The longest play accepted and the largest picture: a day of show time, 4096 pixels a
// side, so a typo cannot ask for an endless run or an enormous frame.
constexpr double max_seconds = 24.0 * 3600.0;
constexpr int max_side = 4096;

std::optional<int> ticks_of(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > max_seconds) return std::nullopt;
    return static_cast<int>(ticks_for_seconds(seconds));
}

bool parse_side(const char* text, const char* stop, int& side) {
    if (text == stop || stop - text > 5) return false;
    int value = 0;
    for (const char* c = text; c != stop; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
    }
    if (value < 16 || value > max_side) return false;
    side = value;
    return true;
}

bool parse_size(const std::string& text, int& width, int& height) {
    const char* x = std::strchr(text.c_str(), 'x');
    return x != nullptr && parse_side(text.c_str(), x, width) && parse_side(x + 1, x + std::strlen(x), height);
}

// A check that refuses an empty value with `needs`.
CLI::Validator given(std::string needs) {
    return checked_by("", [needs](const std::string& text) { return text.empty() ? "needs " + needs : std::string(); });
}

// --record's name: a kind of recording there is (a sequence's parameters are read
// after, by the outputs' rules).
std::string recording_name_fault(const std::string& text) {
    if (text.empty()) return "needs a file name";
    recording_kind kind{};
    std::string why;
    const std::string name = is_sequence_name(text) ? text.substr(0, text.find('?')) : text;
    return recording_kind_of(name, kind, why) ? std::string() : why;
}

// What CLI11 cannot say: the checks between options and those whose reasons name the
// option themselves. An empty reason when `parsed` is fine.
std::string contradiction(options& parsed, bool terminal, bool headless, const std::string& serve,
                          const std::vector<std::string>& output_urls, bool sized) {
    std::string why;
    const bool sequence = is_sequence_name(parsed.record_file);
    if (sequence && !read_sequence_name(parsed.record_file, parsed.sequence, why)) return why;
    const bool records = !parsed.record_file.empty();
    const bool dumps = !parsed.dump_file.empty();
    if (!serve.empty()) {
        web_settings settings;
        if (!parse_listen_address(serve, settings, why)) return why;
        parsed.serve = settings;
    }
    for (const std::string& url : output_urls) {
        output_settings settings;
        if (!parse_output_url(url, settings, why)) return "--output: " + why;
        // Binary frames would land in the terminal view, or on the screen.
        if (settings.protocol == output_protocol::raw && settings.raw_path == "-" &&
            (terminal || isatty(STDOUT_FILENO) != 0))
            return "--output raw:- writes binary frames to standard output, which is a terminal here; pipe it into "
                   "a program or give raw:PATH";
        parsed.outputs.push_back(settings);
    }
    // A sequence may take its layout from the config file's outputs.
    if (!parsed.config_file.empty() && (records || dumps) && !sequence)
        return "--config is for play in real time: it goes with the window, --terminal or --headless, not with "
               "--record or --dump (but with --record FILE.fseq, whose channels follow its outputs)";
    if (parsed.check && parsed.config_file.empty() && parsed.show_file.empty())
        return "--check checks a config file or a content file: give it with --config FILE or --show FILE";
    if (records) {
        recording_kind kind{};
        recording_kind_of(parsed.record_file, kind, why);
        // The video encoders work in 4:2:0 colour, which needs even sides.
        if ((kind == recording_kind::mp4 || kind == recording_kind::webm) &&
            (parsed.width % 2 != 0 || parsed.height % 2 != 0))
            return "a video recording needs an even width and height, not " + std::to_string(parsed.width) + "x" +
                   std::to_string(parsed.height);
    }
    if (sized && sequence) return "--size is for pictures; a sequence file holds the outputs' channels";
    if (parsed.ticks && !records && !dumps && !headless)
        return "--seconds goes with --record, --dump or --headless";
    return {};
}

} // namespace

std::optional<command_line_answer> parse_options(int argc, const char* const* argv, options& parsed) {
    parsed = {};
    CLI::App app{"", "glowgrid"};
    // The usage text is ours, with the figures it gives.
    app.formatter_fn([](const CLI::App*, const std::string&, CLI::AppFormatMode) { return usage_text(); });
    bool terminal = false;
    bool headless = false;
    std::string seconds;
    std::string size;
    std::string serve;
    std::vector<std::string> output_urls;
    CLI::Option* terminal_given = app.add_flag("--terminal", terminal);
    CLI::Option* headless_given = app.add_flag("--headless", headless);
    CLI::Option* record = app.add_option("--record", parsed.record_file)
                              ->type_name("FILE")
                              ->check(checked_by("", recording_name_fault));
    CLI::Option* dump = app.add_option("--dump", parsed.dump_file)->type_name("FILE")->check(given("a file name"));
    app.add_option("--seconds", seconds)->type_name("N")->check(checked_by("", [](const std::string& text) {
        return ticks_of(text) ? std::string()
                              : "needs a number of seconds above 0 and up to 86400, not '" + text + "'";
    }));
    CLI::Option* size_given = app.add_option("--size", size)->type_name("WxH")->check(checked_by("", [](const std::string& text) {
        int width = 0, height = 0;
        return parse_size(text, width, height) ? std::string()
                                               : "needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '" + text + "'";
    }));
    CLI::Option* serve_given = app.add_option("--serve", serve)->type_name("[ADDR:]PORT");
    CLI::Option* output_given = app.add_option("--output", output_urls)->type_name("URL")->allow_extra_args(false);
    app.add_option("--config", parsed.config_file)->type_name("FILE")->check(given("a file name"));
    app.add_flag("--check", parsed.check);
    app.add_option("--show", parsed.show_file)
        ->type_name("FILE")
        ->check(given("a content file, such as a copy of " + example_show_file()));
    app.add_option("--from", parsed.from)
        ->type_name("WHERE")
        ->check(given("a part of the opening: a person's number or nickname, heading, names or loop"));
    // Real-time play and play on the show's own clock exclude each other.
    for (CLI::Option* real_time : {terminal_given, headless_given, serve_given, output_given})
        real_time->excludes(record)->excludes(dump);
    terminal_given->excludes(headless_given);
    size_given->needs(record);
    const std::optional<command_line_answer> answer = read_command_line(app, {argv, argv + argc});
    if (answer) return answer;
    if (!seconds.empty()) parsed.ticks = ticks_of(seconds);
    if (size_given->count() > 0) parse_size(size, parsed.width, parsed.height);
    if (const std::string why = contradiction(parsed, terminal, headless, serve, output_urls, size_given->count() > 0);
        !why.empty())
        return refusal(why);
    parsed.mode = terminal                       ? run_mode::terminal
                  : headless                     ? run_mode::headless
                  : !parsed.record_file.empty() ? run_mode::record
                  : !parsed.dump_file.empty()   ? run_mode::dump
                                                 : run_mode::window;
    return std::nullopt;
}

std::string usage_text() {
    const std::string opening = std::to_string(shipped_opening_ticks) + " ticks = " +
                                std::to_string(static_cast<long long>(seconds_of_ticks(shipped_opening_ticks))) + " s";
    return R"(usage: glowgrid [OPTIONS]

Plays the show from libshowcore.so (in glowgrid's folder) on a 3-D board.

  (no options)       the board in a resizable window (400 x 400 at first); without a
                     display, the terminal view when standard output is a terminal
  --terminal         the board in the terminal, in real time (24-bit colour)
  --headless         plays in real time with no view at all, until SIGINT or SIGTERM
                     (or for --seconds of show time)
  --record FILE      renders the board without a window, one frame per 42 ms tick of
                     show time, as fast as the machine allows, to FILE:
                     .mp4 or .webm (through ffmpeg), .gif, or a folder of numbered PNGs
                     (any other name without an extension); or FILE.fseq, a sequence
                     of the channels a network output sends (43 ms a frame) for LED
                     players: its layout as FILE.fseq?PARAMETER=VALUE&... with the
                     outputs' wiring, channel and level parameters and
                     compression=zstd|none, or from the outputs of --config
  --dump FILE        writes the raw panel, 576 bytes (levels 0..63) per tick
  --seconds N        show time to record or dump, to the nearest 42 ms tick (default:
                     the whole opening of the show played; the built-in show's, digit
                     rain, class heading and the roster spelled, )" +
           opening + R"();
                     with --headless, show time to play (default: until a signal)
  --size WxH         picture size of a recording (default 400x400)
  --serve [ADDR:]PORT  also shows the board live in a web page with buttons for the
                     commands, at http://ADDR:PORT/ (ADDR 127.0.0.1 unless given;
                     beyond the loopback, commands need a token: the config file's,
                     or one made and printed at start)
  --output URL       sends every frame to LEDs or a script as well, in the window, the
                     terminal and --headless; as often as needed (see Outputs below)
  --config FILE      the outputs, the colour and a daily schedule from a TOML file
                     (explained in )" +
           example_config_file() + R"();
                     options given win over it; SIGHUP reads it again while the
                     show goes on
  --check            with --config or --show: checks the files and what a start
                     opens (map files, the [web] address) and exits (0: fine, 2:
                     not), every mistake one line FILE:LINE:COLUMN: what is wrong
  --show FILE        plays a show of one's own: the label, texts and people of a
                     content file like )" + example_show_file() + R"(,
                     with their portraits; SIGHUP reads it again and starts it anew
  --from WHERE       starts part way into the opening: at person N (a number from 1,
                     or a nickname), or at heading, names or loop
  --help             this text
  --version          glowgrid's version

Keys in the window and the terminal: Escape or Q quits, C swaps red and blue, F
switches the glow (window only), S skips one second, P pauses and resumes the show
(the camera keeps turning), N steps one tick while paused, F11 full screen (in the
terminal, where the terminal allows it). The window only: G the display curve (lifts
the dim levels on the screen), O the camera back on its orbit; a drag turns the camera
and holds it there, the wheel zooms. The window is resizable; the board fits it, and
the terminal's board grows by whole cells with the terminal.

Exit status: 0 after a quit, SIGINT or SIGTERM in real time, or a finished recording;
2 for bad options; 5 (E_FAIL, 0x80004005) when the show cannot be started or the
recording cannot be written; 130 for a recording ended early by SIGINT or SIGTERM.

)" + std::string(output_help_text());
}

} // namespace glowgrid
