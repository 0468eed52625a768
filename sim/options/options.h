// glowgrid's command line. Without options it plays the show in its window.
#pragma once

#include "host_io/command_line.h"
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
};

struct options {
    run_mode mode = run_mode::window;
    std::string record_file;      // --record: .mp4, .webm, .gif, .fseq or a folder for PNGs (without a .fseq's parameters)
    sequence_settings sequence;   // --record FILE.fseq?PARAMETERS: the sequence's layout and compression
    std::string dump_file;        // --dump: 576 bytes per tick
    std::optional<int> ticks;     // --seconds, as whole ticks of show time (recorded, or played --headless)
    int width = 400;              // --size WxH
    int height = 400;
    std::optional<web_settings> serve; // --serve [ADDR:]PORT, with the real-time modes
    std::vector<output_settings> outputs; // --output URL, each checked, in the order given
    std::string config_file;      // --config FILE: outputs, colour and schedule (options given win)
    bool check = false;           // --check: read the config file, say whether it is fine, exit
    std::string show_file;        // --show FILE: a content file played in place of the built-in show
    std::string from;             // --from WHERE: a part of the opening to start at (see opening_parts.h)
};

// Reads the arguments after the program's name through the front door (command_line.h).
// Nothing when play goes on with `parsed`; otherwise the answer: the usage text or the
// version, or the one-line reason for anything unknown, malformed or contradictory.
std::optional<command_line_answer> parse_options(int argc, const char* const* argv, options& parsed);

// The text `glowgrid --help` prints.
std::string usage_text();

} // namespace glowgrid
