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

#include "programme/text_scenes.h"
#include "runtime/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/script.h"
#include "text/cp1250.h"

#include <cstdio>
#include <cstdlib>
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
    const int first = argc == 4 ? std::atoi(argv[2]) : 20;
    const int spacing = argc == 4 ? std::atoi(argv[3]) : 7;
    constexpr int per_style = 8;

    show::initialize();
    std::vector<panel_png::frame> frames;
    for (style_row = 0; style_row < 3; ++style_row) {
        finished = false;
        show::script_restart(&one_pass);
        int drawn = 0;
        for (int tick = 1; !finished && drawn < per_style; ++tick) {
            show::step();
            show::render();
            if (tick >= first && (tick - first) % spacing == 0) {
                frames.push_back(show::panel);
                ++drawn;
            }
        }
        // Short texts end early; keep the rows aligned.
        while (drawn++ < per_style) frames.push_back(panel_png::frame{});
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
