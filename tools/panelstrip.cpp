// panelstrip: plays the show headless, as a host does, and draws the panel at chosen
// ticks as a strip of frames on one PNG, for a person to look at.
//
//   panelstrip [--per-row N] OUT.png TICKS...
//     TICKS  tick numbers (the frame after that many steps), or ranges FIRST-LAST or
//            FIRST-LAST/STEP, e.g. 1-198/12
//     --per-row N  frames side by side (default 8)
//
// Prints the ticks in the order they were drawn.
#include "panel_png.h"
#include "host/show_binding.h"
#include "runtime/board.h"
#include "whole_number.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A day of show time in ticks: the latest tick drawn, so a typo cannot ask for an
// endless run.
constexpr long max_tick = 24L * 3600 * 1000 / show::tick_ms;
constexpr long max_per_row = 1000;

// Adds the ticks of one argument ("40", "1-198", "1-198/12"); false when malformed.
bool parse_ticks(const char* text, std::vector<long>& ticks) {
    long first = 0;
    if (!read_whole(text, max_tick, first)) return false;
    long last = first;
    long every = 1;
    if (*text == '-') {
        ++text;
        if (!read_whole(text, max_tick, last) || last < first) return false;
        if (*text == '/') {
            ++text;
            if (!read_whole(text, max_tick, every) || every == 0) return false;
        }
    }
    if (*text != '\0') return false;
    for (long t = first; t <= last; t += every) ticks.push_back(t);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: panelstrip [--per-row N] OUT.png TICKS...  (TICKS: N, A-B or A-B/STEP)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    panel_png::layout how;
    std::string out;
    std::vector<long> ticks;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--per-row") == 0) {
            long per_row = 0;
            if (i + 1 == argc || !parse_whole(argv[++i], 1, max_per_row, per_row)) {
                std::fprintf(stderr, "panelstrip: --per-row needs a number of frames from 1 to %ld\n", max_per_row);
                return 2;
            }
            how.frames_per_row = static_cast<int>(per_row);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "panelstrip: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (out.empty()) {
            out = argv[i];
        } else if (!parse_ticks(argv[i], ticks)) {
            std::fprintf(stderr, "panelstrip: '%s' is not a tick or a range of ticks (0 to %ld)\n", argv[i], max_tick);
            return 2;
        }
    }
    if (out.empty() || ticks.empty()) return usage();
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());

    glowgrid::show_library show{};
    std::string why;
    const std::string library = glowgrid::beside_program(glowgrid::show_library_file);
    if (!glowgrid::load_show(library.c_str(), show, why)) {
        std::fprintf(stderr, "panelstrip: %s\n", why.c_str());
        return 1;
    }

    const std::uint8_t* panel = show.panel;
    show.main_initialize();
    show.main_render();
    std::vector<show::panel_frame> frames;
    long tick = 0;
    for (const long wanted : ticks) {
        for (; tick < wanted; ++tick) show.main_step();
        show.main_render();
        auto& f = frames.emplace_back();
        std::copy_n(panel, f.size(), f.begin());
        std::printf("%ld ", wanted);
    }
    std::printf("\n");
    show.main_destroy();
    glowgrid::unload_show(show);

    const std::string error = panel_png::write_frames(out, frames, how);
    if (!error.empty()) {
        std::fprintf(stderr, "panelstrip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
