// glowgrid's command line. Without options it plays the show in its window.
#pragma once

#include <optional>
#include <string>

namespace glowgrid {

enum class run_mode {
    window,   // the 3-D board in a window (falls back when there is no display)
    terminal, // the board in the terminal, in real time
    record,   // a recording (and perhaps a dump) on the show's own clock
    dump,     // only the raw panels, on the show's own clock
    help,
};

struct options {
    run_mode mode = run_mode::window;
    std::string record_file;      // --record: .mp4, .webm, .gif or a folder for PNGs
    std::string dump_file;        // --dump: 576 bytes per tick
    std::optional<int> ticks;     // --seconds, as whole ticks of show time
    int width = 400;              // --size WxH
    int height = 400;
};

// Reads the arguments after the program's name. False with a one-line reason for
// anything unknown, malformed or contradictory.
bool parse_options(int argc, const char* const* argv, options& parsed, std::string& why);

// The text `glowgrid --help` prints.
const char* usage_text();

} // namespace glowgrid
