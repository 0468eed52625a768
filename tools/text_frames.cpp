// text_frames: scrolls one text through the text segment, as the show does, once in
// each compositor style, and draws chosen ticks of each pass as a row of panels on one
// PNG, for a person to look at. Draws eight frames per style: row 1 outline halo, row
// 2 plain, row 3 edge gradient.
#include "panel_png.h"

#include "host_io/command_line.h"
#include "host_io/output_file.h"

#include "effects/compositor.h"
#include "programme/text_scenes.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/script.h"
#include "text/cp1250.h"

#include <csignal>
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
    std::signal(SIGPIPE, SIG_IGN);
    std::string out;
    long first = 20;
    long spacing = 7;
    // Ticks beyond the longest text's pass draw nothing but empty frames.
    constexpr long max_tick = 100000;
    CLI::App app{"Scrolls a sample text through the text segment once in each compositor style and draws eight "
                 "chosen ticks of each pass as a row of panels on one PNG.",
                 "text_frames"};
    app.add_option("OUT.png", out, "The picture to write (\"-\": standard output)")->required();
    app.add_option("FIRST", first, "Tick of the first frame drawn in each pass (default 20)")
        ->check(glowgrid::number_from(1, max_tick));
    app.add_option("STEP", spacing, "Ticks between frames (default 7)")->check(glowgrid::number_from(1, max_tick));
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;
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

    const std::string error = panel_png::write_frames(out, frames, {per_style, 12, 12});
    if (!error.empty()) {
        std::fprintf(stderr, "text_frames: %s\n", error.c_str());
        return glowgrid::write_failed_status;
    }
    return glowgrid::close_standard_output("text_frames") ? 0 : glowgrid::write_failed_status;
}
