// panelstrip: plays the show headless, as a host does, and draws the panel at chosen
// ticks as a strip of frames on one PNG, for a person to look at. Prints the ticks in
// the order they were drawn.
#include "panel_png.h"
#include "whole_number.h"

#include "host_io/command_line.h"
#include "host_io/output_file.h"
#include "show_binding/show_binding.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A day of show time in ticks: the latest tick drawn, so a typo cannot ask for an
// endless run.
constexpr long max_tick = 24L * 3600 * 1000 / show::tick_ms;
constexpr long max_per_row = 1000;
// The most frames one picture holds: at the default layout 2.7 GB of pixels (90 MB of
// PNG) that take some 20 s to write. The picture is written row by row, so memory stays
// small (10 MB for the largest).
constexpr std::size_t max_frames = 10000;

// Adds the ticks of one argument ("40", "1-198", "1-198/12"); false when malformed.
// Stops adding past `max_frames`, so the count can be refused before anything runs.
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
    for (long t = first; t <= last && ticks.size() <= max_frames; t += every) ticks.push_back(t);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    panel_png::layout how;
    std::string out;
    std::vector<std::string> tick_args;
    CLI::App app{"Plays the show from libshowcore.so beside this program headless and draws the panel at the "
                 "given ticks as boards of round LEDs on one PNG.",
                 "panelstrip"};
    app.add_option("--per-row", how.frames_per_row, "Frames side by side (default 8)")
        ->check(glowgrid::number_from(1, max_per_row));
    app.add_option("OUT.png", out, "The picture to write (\"-\": standard output)")->required();
    app.add_option("TICKS", tick_args,
                   "Ticks to draw (the frame after that many steps): N, FIRST-LAST or FIRST-LAST/STEP, e.g. 1-198/12; "
                   "at most " + std::to_string(max_frames) + " frames, ticks 0 to " + std::to_string(max_tick))
        ->required();
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    std::vector<long> ticks;
    for (const std::string& arg : tick_args)
        if (!parse_ticks(arg.c_str(), ticks)) {
            std::fprintf(stderr, "panelstrip: '%s' is not a tick or a range of ticks (0 to %ld)\n",
                         glowgrid::printable_argument(arg).c_str(),
                         max_tick);
            return glowgrid::command_line_status;
        }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    if (ticks.size() > max_frames) {
        std::fprintf(stderr, "panelstrip: more than %zu frames asked for; one picture holds at most %zu\n", max_frames,
                     max_frames);
        return glowgrid::command_line_status;
    }

    glowgrid::show_library show{};
    std::string why;
    const std::string library = glowgrid::beside_program(glowgrid::show_library_file);
    if (!glowgrid::load_show(library.c_str(), show, why)) {
        std::fprintf(stderr, "panelstrip: %s\n", why.c_str());
        return 1;
    }

    // With the picture on standard output, the ticks go to standard error.
    std::FILE* const report = out == "-" ? stderr : stdout;
    const std::uint8_t* panel = show.panel;
    show.main_initialize();
    show.main_render();
    std::vector<show::panel_frame> frames;
    frames.reserve(ticks.size());
    long tick = 0;
    for (const long wanted : ticks) {
        for (; tick < wanted; ++tick) show.main_step();
        show.main_render();
        auto& f = frames.emplace_back();
        std::copy_n(panel, f.size(), f.begin());
        std::fprintf(report, "%ld ", wanted);
    }
    std::fprintf(report, "\n");
    show.main_destroy();
    glowgrid::unload_show(show);

    const std::string error = panel_png::write_frames(out, frames, how);
    if (!error.empty()) {
        std::fprintf(stderr, "panelstrip: %s\n", error.c_str());
        return glowgrid::write_failed_status;
    }
    return glowgrid::close_standard_output("panelstrip") ? 0 : glowgrid::write_failed_status;
}
