/*
 * Reads glowgrid's arguments with CLI11 into an options value and builds the help and version
 * texts. parse_options is the way in: it calls read_options and, on failure, makes the reason
 * printable. read_options works in two stages: CLI11 first stores the typed words in strings and
 * flags, then a fixed sequence of checks converts them and refuses combinations that do not go
 * together, stopping at the first problem. The mode is chosen last, so after a failure only why is
 * meaningful and parsed may be half filled.
 */
#include "options/options.h"

#include "host_io/command_line.h"
#include "host_io/data_folder.h"
#include "show_binding/show_time.h"
#include "recorder/recording_name.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glowgrid {
namespace {

constexpr const char* glowgrid_version = GLOWGRID_VERSION; // the project's, as the package carries it

// The longest recording and the largest picture accepted: a day of show time, 4096
// pixels a side, so a typo cannot ask for an endless run or an enormous frame.
constexpr double max_seconds = 24.0 * 3600.0;
constexpr int max_side = 4096;

// Accepts a number only if it fills the whole text: strtod must move past the start and end at the
// terminator, so "" and "5s" fail. NaN fails !(seconds > 0), and infinity fails the upper bound.
// That bound also keeps the cast in range, as a day is about 2.06 million ticks of 42 ms.
bool parse_seconds(const std::string& text, int& ticks) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > max_seconds) return false;
    ticks = static_cast<int>(ticks_for_seconds(seconds));
    return true;
}

// Reads the characters from text up to, but not including, stop as a decimal number; signs and
// spaces are refused. With at most five digits the value stays below 100000, so it cannot overflow
// before the range check. side is written only on success.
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
    // x + strlen(x) is the terminator, so the height runs to the end of the text. In 400x300x2 the
    // height part is "300x2" and fails at the x. Width is stored before the height is read, so a
    // failure may leave it changed.
    return x != nullptr && parse_side(text.c_str(), x, width) && parse_side(x + 1, x + std::strlen(x), height);
}

// CLI11's reason for a value that is missing or given twice, as one line of ours.
std::string reason_of(const CLI::ParseError& error) {
    const std::string said = error.what();
    // What stands before the first colon is taken as the option's name; without a colon this is
    // the whole message.
    const std::string option = said.substr(0, said.find(':'));
    // Both words are needed, as CLI11's message for a repeated option can also contain "required".
    // These tests rest on the library's wording: if it changes, the message falls through to the
    // last return and is passed on as it is.
    if (said.find("required") != std::string::npos && said.find("missing") != std::string::npos)
        return option + " needs a value";
    if (said.find("received") != std::string::npos) return option + " is given more than once";
    return said + " (glowgrid --help lists the options)";
}

bool read_options(int argc, const char* const* argv, options& parsed, std::string& why) {
    parsed = {};
    CLI::App app{"glowgrid"};
    // The usage text is ours (usage_text); unknown words are refused below, in our words.
    app.set_help_flag();
    // Unknown words then collect in app.remaining() instead of making parse throw.
    app.allow_extras();
    bool help = false;
    bool version_asked = false;
    bool terminal = false;
    bool headless = false;
    std::string seconds;
    std::string size;
    // CLI11 keeps references to these variables and fills them during parse, so they must outlive
    // that call. Some are fields of parsed itself, which is why it is reset before they are bound.
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version_asked);
    app.add_flag("--terminal", terminal);
    app.add_flag("--headless", headless);
    // The option pointers are kept for count(), which tells an option given with an empty value
    // from one not given at all.
    CLI::Option* record = app.add_option("--record", parsed.record_file);
    CLI::Option* dump = app.add_option("--dump", parsed.dump_file);
    CLI::Option* seconds_given = app.add_option("--seconds", seconds);
    CLI::Option* size_given = app.add_option("--size", size);
    std::string serve;
    CLI::Option* serve_given = app.add_option("--serve", serve);
    std::vector<std::string> output_urls;
    // A list option would otherwise take several following words as its values. This way each
    // --output takes one URL, and repeating it adds another.
    app.add_option("--output", output_urls)->allow_extra_args(false);
    CLI::Option* config = app.add_option("--config", parsed.config_file);
    app.add_flag("--check", parsed.check);
    CLI::Option* show_given = app.add_option("--show", parsed.show_file);
    CLI::Option* from_given = app.add_option("--from", parsed.from);
    // CLI11 reads a list of arguments from its back.
    std::vector<std::string> arguments(argv, argv + argc);
    // For example, --size 64x32 is handed over as 64x32, --size.
    std::reverse(arguments.begin(), arguments.end());
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError& error) {
        why = reason_of(error);
        return false;
    }
    // Help and version win over unknown words and over the checks below, though not over a parse
    // error above. Parsing may already have filled file names, so parsed is emptied first. With
    // both flags, help is shown.
    if (help || version_asked) {
        parsed = {};
        parsed.mode = help ? run_mode::help : run_mode::version;
        return true;
    }
    if (const auto extras = app.remaining(); !extras.empty()) {
        why = "unknown option '" + extras.front() + "' (glowgrid --help lists them)";
        return false;
    }
    // Later checks read an empty name as no recording asked for, so --record "" has to be refused
    // here or it would quietly open the window instead.
    if (record->count() > 0 && parsed.record_file.empty()) {
        why = "--record needs a file name";
        return false;
    }
    // A sequence is a recording with rules of its own: further down it may be combined with
    // --config but not with --size.
    const bool sequence = is_sequence_name(parsed.record_file);
    if (sequence && !read_sequence_name(parsed.record_file, parsed.sequence, why)) return false;
    if (dump->count() > 0 && parsed.dump_file.empty()) {
        why = "--dump needs a file name";
        return false;
    }
    if (seconds_given->count() > 0) {
        int ticks = 0;
        if (!parse_seconds(seconds, ticks)) {
            why = "--seconds needs a number of seconds above 0 and up to 86400, not '" + seconds + "'";
            return false;
        }
        parsed.ticks = ticks;
    }
    // Parsed straight into the options, so the default 400 x 400 stays when --size is absent.
    if (size_given->count() > 0 && !parse_size(size, parsed.width, parsed.height)) {
        why = "--size needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '" + size + "'";
        return false;
    }
    // Empty names were refused above, so a non-empty name now means the same as the option being
    // given.
    const bool records = !parsed.record_file.empty();
    const bool dumps = !parsed.dump_file.empty();
    if (serve_given->count() > 0) {
        web_settings settings;
        // The address is read before the combination is judged, so a malformed address is reported
        // first.
        if (!parse_listen_address(serve, settings, why)) return false;
        if (records || dumps) {
            why = "--serve goes with real-time play (the window, --terminal, --headless), not --record or --dump";
            return false;
        }
        parsed.serve = settings;
    }
    for (const std::string& url : output_urls) {
        // Fresh settings for each URL keep one output's parameters from carrying over to the next.
        output_settings settings;
        if (!parse_output_url(url, settings, why)) {
            why = "--output: " + why;
            return false;
        }
        // Binary frames would land in the terminal view, or on the screen.
        if (settings.protocol == output_protocol::raw && settings.raw_path == "-" &&
            (terminal || isatty(STDOUT_FILENO) != 0)) {
            why = "--output raw:- writes binary frames to standard output, which is a terminal here; pipe it into "
                  "a program or give raw:PATH";
            return false;
        }
        // Outputs keep the order in which they were typed.
        parsed.outputs.push_back(settings);
    }
    if (!parsed.outputs.empty() && (records || dumps)) {
        why = "--output plays in real time: it goes with the window, --terminal or --headless, not with --record or "
              "--dump";
        return false;
    }
    if (config->count() > 0 && parsed.config_file.empty()) {
        why = "--config needs a file name";
        return false;
    }
    // A sequence may take its layout from the config file's outputs.
    if (!parsed.config_file.empty() && (records || dumps) && !sequence) {
        why = "--config is for play in real time: it goes with the window, --terminal or --headless, not with "
              "--record or --dump (but with --record FILE.fseq, whose channels follow its outputs)";
        return false;
    }
    if (show_given->count() > 0 && parsed.show_file.empty()) {
        why = "--show needs a content file, such as a copy of " + example_show_file();
        return false;
    }
    if (from_given->count() > 0 && parsed.from.empty()) {
        why = "--from needs a part of the opening: a person's number or nickname, heading, names or loop";
        return false;
    }
    // Either file is enough. With both, main reports on the config file first and then goes on to
    // the show.
    if (parsed.check && parsed.config_file.empty() && parsed.show_file.empty()) {
        why = "--check checks a config file or a content file: give it with --config FILE or --show FILE";
        return false;
    }
    if (terminal && headless) {
        why = "--terminal and --headless are two different ways to play; give one";
        return false;
    }
    if ((terminal || headless) && (records || dumps)) {
        why = std::string(terminal ? "--terminal" : "--headless") +
              " plays in real time and cannot be combined with --record or --dump";
        return false;
    }
    // The size is tested even when it is the default, which is even and passes. 401x400 is refused
    // for mp4 and webm but accepted for the other kinds.
    if (records) {
        recording_kind kind{};
        if (!recording_kind_of(parsed.record_file, kind, why)) return false;
        // The video encoders work in 4:2:0 colour, which needs even sides.
        if ((kind == recording_kind::mp4 || kind == recording_kind::webm) &&
            (parsed.width % 2 != 0 || parsed.height % 2 != 0)) {
            why = "a video recording needs an even width and height, not " + std::to_string(parsed.width) + "x" +
                  std::to_string(parsed.height);
            return false;
        }
    }
    // For a sequence records is true as well, so the message is chosen by sequence.
    if (size_given->count() > 0 && (!records || sequence)) {
        why = sequence ? "--size is for pictures; a sequence file holds the outputs' channels" : "--size only goes with --record";
        return false;
    }
    // Real-time play has no set length, so a tick count means something only for a recording or a
    // dump.
    if (parsed.ticks && !records && !dumps) {
        why = "--seconds only goes with --record or --dump";
        return false;
    }
    // Terminal and headless exclude each other and any recording by now, so their place in this
    // chain does not matter. Records before dumps does: with both given the mode is record, and
    // dump_file stays set beside it.
    parsed.mode = terminal ? run_mode::terminal
                  : headless ? run_mode::headless
                  : records  ? run_mode::record
                  : dumps    ? run_mode::dump
                             : run_mode::window;
    return true;
}

} // namespace

bool parse_options(int argc, const char* const* argv, options& parsed, std::string& why) {
    // The reasons echo what was typed; made printable here, they stay one line.
    if (read_options(argc, argv, parsed, why)) return true;
    // Done once for the whole message, so the checks in read_options can quote arguments as typed.
    why = printable_argument(why);
    return false;
}

// Takes the measured length of the opening as an argument. Without one the help is still complete,
// with a remark in place of the number. The text depends on that argument, so it is returned by
// value and not kept in a static.
std::string usage_text(std::optional<std::int64_t> opening_ticks) {
    const std::string opening =
        opening_ticks ? std::to_string(*opening_ticks) + " ticks = " +
                            std::to_string(static_cast<long long>(seconds_of_ticks(*opening_ticks))) + " s"
                      : "not measured: opening_length beside glowgrid could not run";
    // The raw string is cut wherever a value goes in. A closing bracket right after a value is the
    // first character of the next piece, as in R"(). The text itself must not contain a bracket
    // followed by a double quote, which would end the piece early.
    return R"(usage: glowgrid [OPTIONS]

Plays the show from libshowcore.so (in glowgrid's folder) on a 3-D board.

  (no options)       the board in a resizable window (400 x 400 at first); without a
                     display, the terminal view when standard output is a terminal
  --terminal         the board in the terminal, in real time (24-bit colour)
  --headless         plays in real time with no view at all, until SIGINT or SIGTERM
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
                     the whole opening with data/images.pak here, digit rain, class
                     heading and the roster spelled, )" +
           opening + R"()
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

const char* version_text() {
    // Static, so the pointer stays valid after the return; the string is built on the first call
    // and reused.
    static const std::string text = std::string("glowgrid ") + glowgrid_version + "\n";
    return text.c_str();
}

} // namespace glowgrid
