// glowgrid's command line. Without options it plays the show in its window.
#pragma once

#include "web/web_settings.h"
#include "outputs/output_settings.h"
#include "recorder/sequence_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glowgrid {

enum class run_mode {
    window,   // the 3-D board in a window (falls back when there is no display)
    terminal, // the board in the terminal, in real time
    headless, // real time with no view at all (no SDL, no OpenGL)
    record,   // a recording (and perhaps a dump) on the show's own clock
    dump,     // only the raw panels, on the show's own clock
    help,     // the usage text on standard output
    version,  // the version on standard output
};

struct options {
    run_mode mode = run_mode::window;
    std::string record_file;      // --record: .mp4, .webm, .gif, .fseq or a folder for PNGs (without a .fseq's parameters)
    sequence_settings sequence;   // --record FILE.fseq?PARAMETERS: the sequence's layout and compression
    std::string dump_file;        // --dump: 576 bytes per tick
    std::optional<int> ticks;     // --seconds, as whole ticks of show time
    int width = 400;              // --size WxH
    int height = 400;
    std::optional<web_settings> serve; // --serve [ADDR:]PORT, with the real-time modes
    std::vector<output_settings> outputs; // --output URL, each checked, in the order given
    std::string config_file;      // --config FILE: outputs, colour and schedule (options given win)
    bool check = false;           // --check: read the config file, say whether it is fine, exit
    std::string show_file;        // --show FILE: a content file played in place of the built-in show
    std::string from;             // --from WHERE: a part of the opening to start at (see opening_parts.h)
};

// Reads the arguments after the program's name (through CLI11). False with a one-line
// reason for anything unknown, malformed or contradictory. --help and --version win over
// everything else given with them.
bool parse_options(int argc, const char* const* argv, options& parsed, std::string& why);

// The text `glowgrid --help` prints; `opening_ticks` is the opening's length with the
// archive in use, or nothing when it could not be measured.
std::string usage_text(std::optional<std::int64_t> opening_ticks);

// What `glowgrid --version` prints.
const char* version_text();

} // namespace glowgrid
