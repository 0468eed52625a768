// text_frames: scrolls one text through the text segment, as the show does, once in
// each compositor style, and draws chosen ticks of each pass as a row of panels on one
// PNG, for a person to look at.
//
//   text_frames OUT.png [FIRST STEP]
//     FIRST  tick of the first frame drawn in each pass (default 20)
//     STEP   ticks between frames (default 7)
//
// Draws eight frames per style: row 1 outline halo, row 2 plain, row 3 edge gradient.
#include "panel_png.h"
#include "whole_number.h"

#include "effects/compositor.h"
#include "programme/text_scenes.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/script.h"
#include "text/cp1250.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr auto& sample = show::cp1250<"  Ő és Ű, Árvíztűrő tükörfúrógép: 12.B  ">;

// Set before each pass: the look the script uses, and whether it has returned.
std::size_t style_row = 0;
bool finished = false;

void one_pass() {
    show::text_segment(sample.data(), style_row);
    finished = true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: text_frames OUT.png [FIRST STEP]\n");
        return 2;
    }
    long first = 20;
    long spacing = 7;
    // Ticks beyond the longest text's pass draw nothing but empty frames.
    constexpr long max_tick = 100000;
    if (argc == 4 && (!parse_whole(argv[2], 1, max_tick, first) || !parse_whole(argv[3], 1, max_tick, spacing))) {
        std::fprintf(stderr, "text_frames: FIRST and STEP are numbers of ticks from 1 to %ld\n", max_tick);
        return 2;
    }
    constexpr int per_style = 8;

    show::initialize();
    std::vector<show::panel_frame> frames;
    for (style_row = 0; style_row < show::compositor_styles.size(); ++style_row) {
        finished = false;
        show::script_restart(&one_pass);
        int drawn = 0;
        for (long tick = 1; !finished && drawn < per_style; ++tick) {
            show::step();
            show::render();
            if (tick >= first && (tick - first) % spacing == 0) {
                frames.push_back(show::panel);
                ++drawn;
            }
        }
        // Short texts end early; keep the rows aligned.
        while (drawn++ < per_style) frames.push_back(show::panel_frame{});
        while (!finished) show::step();
    }
    show::destroy();

    const std::string error = panel_png::write_frames(argv[1], frames, {per_style, 12, 12});
    if (!error.empty()) {
        std::fprintf(stderr, "text_frames: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
