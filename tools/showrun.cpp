// showrun: plays the show without a window. It loads libshowcore.so from its own
// folder, exactly as a host does, steps it in 42 ms ticks and prints the panel as
// text once a second, so the show can be watched or checked on any terminal.
//
//   showrun [--seconds N] [--fast] [--quiet]
//     --seconds N  show time to play (default 5)
//     --fast       do not wait between ticks
//     --quiet      print only the last frame
#include "host/show_binding.h"
#include "runtime/board.h"

#include <time.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using show::board_side;
using show::tick_ms;

// The longest run whose ticks still fit an int: about two and a half years of show time.
constexpr double max_seconds = static_cast<double>(INT_MAX) / 1000 * tick_ms;

void print_panel(const std::uint8_t* panel, int tick) {
    // Five shades from dark to full, two characters per LED so the board looks square.
    static const char* const shades[] = {"  ", "..", "::", "oo", "@@"};
    std::printf("tick %d\n+", tick);
    for (int x = 0; x < board_side; ++x) std::printf("--");
    std::printf("+\n");
    for (int y = 0; y < board_side; ++y) {
        std::printf("|");
        for (int x = 0; x < board_side; ++x) {
            const int v = panel[board_side * y + x];
            std::printf("%s", shades[v == 0 ? 0 : v < 16 ? 1 : v < 32 ? 2 : v < 48 ? 3 : 4]);
        }
        std::printf("|\n");
    }
    std::printf("+");
    for (int x = 0; x < board_side; ++x) std::printf("--");
    std::printf("+\n");
    std::fflush(stdout);
}

void sleep_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    bool fast = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds >= 0 && seconds <= max_seconds)) {
                std::fprintf(stderr, "showrun: --seconds needs a number of seconds from 0 to %.0f, not '%s'\n",
                             max_seconds, argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            fast = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: showrun [--seconds N] [--fast] [--quiet]\n");
            return 2;
        }
    }

    glowgrid::show_library show{};
    std::string why;
    const std::string library = glowgrid::beside_program(glowgrid::show_library_file);
    if (!glowgrid::load_show(library.c_str(), show, why)) {
        std::fprintf(stderr, "showrun: %s\n", why.c_str());
        return 1;
    }

    const std::uint8_t* panel = show.panel;
    show.main_initialize();
    show.main_render();

    const int ticks = static_cast<int>(seconds * 1000 / tick_ms);
    std::printf("showrun: playing %d ticks (%.1f s of show time) headless%s\n", ticks, ticks * tick_ms / 1000.0,
                fast ? ", as fast as possible" : "");
    for (int tick = 1; tick <= ticks; ++tick) {
        show.main_step();
        show.main_render();
        if (!quiet && tick % 24 == 0) print_panel(panel, tick);
        if (!fast) sleep_ms(tick_ms);
    }
    if (quiet || ticks % 24 != 0) print_panel(panel, ticks);
    show.main_destroy();
    glowgrid::unload_show(show);
    return 0;
}
