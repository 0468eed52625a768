// glowgrid: plays the show library on a 3-D model of the 24 × 24 board, in a window, in
// the terminal, or into a recording. `glowgrid --help` lists the options.
#include "host/exit_status.h"
#include "options.h"
#include "recorder/recorder.h"
#include "views/terminal_view.h"
#include "views/window_view.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace glowgrid;
    options chosen;
    std::string why;
    if (!parse_options(argc - 1, argv + 1, chosen, why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return bad_options;
    }
    switch (chosen.mode) {
    case run_mode::help: std::fputs(usage_text(), stdout); return 0;
    case run_mode::terminal: return run_terminal();
    case run_mode::record:
    case run_mode::dump: return run_recording(chosen);
    case run_mode::window: break;
    }
    if (display_available()) return run_window();
    // Without a display the board can still be watched in a terminal, or recorded.
    if (isatty(STDOUT_FILENO) != 0) {
        std::fprintf(stderr, "glowgrid: no display to open a window on; playing the show in the terminal instead\n");
        return run_terminal();
    }
    std::fprintf(stderr, "glowgrid: no display to open a window on; record the show instead with "
                         "glowgrid --record show.mp4 (glowgrid --help lists the options)\n");
    return e_fail;
}
