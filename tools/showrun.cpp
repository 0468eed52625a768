// showrun: plays the show without a window. It loads libshowcore.so from its own
// folder, exactly as a host does, steps it in 42 ms ticks and prints the panel as
// text once a second, so the show can be watched or checked on any terminal.
#include "host_io/command_line.h"
#include "host_io/output_file.h"
#include "show_binding/show_binding.h"
#include "show_binding/show_time.h"

#include <time.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using show::board_side;
using show::tick_ms;

// The longest run accepted: a run whose ticks still fit an int, about two and a half
// years of show time, long enough for any soak test.
constexpr double max_seconds = static_cast<double>(INT_MAX) / 1000 * tick_ms;

void print_panel(const std::uint8_t* panel, std::int64_t tick) {
    // Five shades from dark to full, two characters per LED so the board looks square.
    static const char* const shades[] = {"  ", "..", "::", "oo", "@@"};
    std::printf("tick %lld\n+", static_cast<long long>(tick));
    for (int x = 0; x < 24; ++x) std::printf("--");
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
    // A closed pipe on standard output shows as a failed write, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = 5;
    bool fast = false;
    bool quiet = false;
    CLI::App app{"Plays the show from libshowcore.so beside this program without a window, in 42 ms ticks, "
                 "and prints the panel as text once a second of show time.",
                 "showrun"};
    app.add_option("--seconds", seconds, "Show time to play, rounded to whole 42 ms ticks (default 5)")
        ->check(glowgrid::number_from(0, max_seconds));
    app.add_flag("--fast", fast, "Do not wait between ticks");
    app.add_flag("--quiet", quiet, "Print only the last frame");
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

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

    const std::int64_t ticks = glowgrid::ticks_for_seconds(seconds);
    std::printf("showrun: playing %lld ticks (%.1f s of show time) headless%s\n", static_cast<long long>(ticks),
                static_cast<double>(ticks) * tick_ms / 1000.0, fast ? ", as fast as possible" : "");
    std::fflush(stdout);
    // A reader that went away ends the run at the next frame printed, not years later.
    for (std::int64_t tick = 1; tick <= ticks && std::ferror(stdout) == 0; ++tick) {
        show.main_step();
        show.main_render();
        if (!quiet && tick % 24 == 0) print_panel(panel, tick);
        if (!fast) sleep_ms(tick_ms);
    }
    if ((quiet || ticks % 24 != 0) && std::ferror(stdout) == 0) print_panel(panel, ticks);
    show.main_destroy();
    glowgrid::unload_show(show);
    return glowgrid::close_standard_output("showrun") ? 0 : glowgrid::write_failed_status;
}
