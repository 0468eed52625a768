/*
 * Turns the command line into an options value and supplies the help text. parse_options walks the
 * arguments once from left to right, with small parsers that check the numbers, and only then
 * judges which options go together, so their order does not matter for those rules. It stops at
 * the first problem with one reason in why, and parsed may then be partly filled. The run mode is
 * set last.
 */
#include "options.h"

#include "opening_length.h"

#include "recorder/frame_sink.h"
#include "host/tick_clock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace glowgrid {
namespace {

// The longest recording and the largest picture accepted: a day of show time, 4096
// pixels a side, so a typo cannot ask for an endless run or an enormous frame.
constexpr double max_seconds = 24.0 * 3600.0;
constexpr int max_side = 4096;

// The whole text must be a number, so "5s" is refused. Writing the test as !(seconds > 0) also
// refuses NaN, for which every comparison is false. The time is rounded to the nearest 42 ms tick:
// 1 second is 23.8 and becomes 24, while 0.01 is 0.24, rounds to 0 and is raised to 1 so that
// something is recorded.
bool parse_seconds(const char* text, int& ticks) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds > 0) || seconds > max_seconds) return false;
    ticks = std::max(1, static_cast<int>(std::lround(seconds * 1000.0 / tick_ms)));
    return true;
}

// Reads the digits from text up to, but not including, stop. At most five characters are taken, so
// value cannot pass 99999 and the multiplication cannot overflow before the range check.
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

bool parse_size(const char* text, int& width, int& height) {
    // Splits at the first x; a second one, as in 400x300x2, lands in the height and fails as a
    // non-digit. A bad height can leave width already changed.
    const char* x = std::strchr(text, 'x');
    return x != nullptr && parse_side(text, x, width) && parse_side(x + 1, x + std::strlen(x), height);
}

} // namespace

bool parse_options(int argc, const char* const* argv, options& parsed, std::string& why) {
    parsed = {};
    bool terminal = false;
    bool size_given = false;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that reads argv[++i] below must be named here, since this test is what keeps
        // that read inside the array.
        const bool takes_value = option == "--record" || option == "--dump" || option == "--seconds" || option == "--size";
        if (takes_value && i + 1 >= argc) {
            why = option + " needs a value";
            return false;
        }
        if (option == "--help" || option == "-h") {
            // Help ends the parsing at once: later arguments are not looked at, but a mistake
            // before it is still reported.
            parsed.mode = run_mode::help;
            return true;
        } else if (option == "--terminal") {
            terminal = true;
        } else if (option == "--record") {
            // The next argument is taken as the value whatever it looks like, and a repeated
            // option replaces the earlier value.
            parsed.record_file = argv[++i];
            if (parsed.record_file.empty()) {
                why = "--record needs a file name";
                return false;
            }
        } else if (option == "--dump") {
            parsed.dump_file = argv[++i];
            if (parsed.dump_file.empty()) {
                why = "--dump needs a file name";
                return false;
            }
        } else if (option == "--seconds") {
            int ticks = 0;
            if (!parse_seconds(argv[++i], ticks)) {
                why = std::string("--seconds needs a number of seconds above 0 and up to 86400, not '") + argv[i] + "'";
                return false;
            }
            parsed.ticks = ticks;
        } else if (option == "--size") {
            if (!parse_size(argv[++i], parsed.width, parsed.height)) {
                why = std::string("--size needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '") + argv[i] + "'";
                return false;
            }
            // Remembered apart, because a given 400x400 looks the same as the default.
            size_given = true;
        } else {
            why = "unknown option '" + option + "' (glowgrid --help lists them)";
            return false;
        }
    }
    const bool records = !parsed.record_file.empty();
    const bool dumps = !parsed.dump_file.empty();
    if (terminal && (records || dumps)) {
        why = "--terminal plays in real time and cannot be combined with --record or --dump";
        return false;
    }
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
    if (size_given && !records) {
        why = "--size only goes with --record";
        return false;
    }
    if (parsed.ticks && !records && !dumps) {
        why = "--seconds only goes with --record or --dump";
        return false;
    }
    // With both --record and --dump the mode is record, and dump_file stays set beside it.
    parsed.mode = terminal ? run_mode::terminal : records ? run_mode::record : dumps ? run_mode::dump : run_mode::window;
    return true;
}

const char* usage_text() {
    // Static, so the pointer returned below stays valid after the call. The seconds are a
    // whole-number division that drops the fraction: 100 ticks would read as 4 s.
    static const std::string text = std::string(R"(usage: glowgrid [OPTIONS]

Plays the show from libshowcore.so (in glowgrid's folder) on a 3-D board.

  (no options)       the board in a 400 x 400 window; without a display, the terminal
                     view when standard output is a terminal
  --terminal         the board in the terminal, in real time (24-bit colour)
  --record FILE      renders the board without a window, one frame per 42 ms tick of
                     show time, as fast as the machine allows, to FILE:
                     .mp4 or .webm (through ffmpeg), .gif, or a folder of numbered PNGs
                     (any other name without an extension)
  --dump FILE        writes the raw panel, 576 bytes (levels 0..63) per tick
  --seconds N        show time to record or dump (default: the whole opening, digit
                     rain, class heading and the roster spelled, )") +
        std::to_string(show_opening_ticks) + " ticks = " + std::to_string(show_opening_ticks * tick_ms / 1000) +
        R"( s)
  --size WxH         picture size of a recording (default 400x400)
  --help             this text

Keys in the window: Escape quits, C swaps red and blue, F switches the glow,
S skips one second, P pauses and resumes the show (the camera keeps turning),
N steps one tick while paused. In the terminal: Escape or Q quits, C, S, P and N.

Exit status: 0 after a quit or a finished recording; 2 for bad options; 5 (E_FAIL,
0x80004005) when the show cannot be started or the recording cannot be written.
)";
    return text.c_str();
}

} // namespace glowgrid
