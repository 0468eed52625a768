// glowgrid: plays the show library on a 3-D model of the 24 × 24 board, in a window, in
// the terminal, headless, or into a recording. `glowgrid --help` lists the options.
// The window and the recordings' pictures come from libglowgrid_gl.so beside the
// program, loaded only for them, so the terminal view and headless play never map SDL
// or OpenGL.
#include "host_io/data_folder.h"
#include "host/exit_status.h"
#include "host_io/log_line.h"
#include "host/opening_length.h"
#include "host/own_show.h"
#include "host/player.h"
#include "options/options.h"
#include "outputs/output_set.h"
#include "views/recorder.h"
#include "service/config.h"
#include "service/config_check.h"
#include "service/live_config.h"
#include "board_module/board_module.h"
#include "views/headless_view.h"
#include "views/terminal_view.h"
#include "service/live_web.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace glowgrid;

int failed(const std::string& why) {
    std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
    return e_fail;
}

// Writes `text` to standard output; status 0, or E_FAIL when it cannot be written.
int print(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : failed("cannot write to standard output");
}

// Start-up opens the window and the scene, then the show; play until Escape, Q, the
// window closed, SIGINT or SIGTERM; shut-down in reverse. The outputs get every frame
// before the window draws it.
int run_window(frame_consumer& outputs) {
    std::string why;
    const board_module* board = load_board_module(why);
    if (board == nullptr) return failed(why);
    std::unique_ptr<live_view> window = board->open_window(&player_apply, why);
    if (window == nullptr) return failed(why);
    if (!player_open(why)) return failed(why);
    player_catch_signals();
    player_add_consumer(outputs);
    player_add_consumer(*window);
    player_run(*window);
    player_close();
    return 0;
}

enum class play_view { window, terminal, headless };

// The view real-time play takes: the one the options ask for, or the one this machine
// allows. Decided before anything is served or printed; false with one line and the
// exit status when none can play here.
bool choose_view(const options& chosen, play_view& view, int& status) {
    if (chosen.mode == run_mode::terminal && isatty(STDOUT_FILENO) == 0) {
        std::fprintf(stderr, "glowgrid: --terminal needs a terminal on standard output\n");
        status = bad_options;
        return false;
    }
    view = chosen.mode == run_mode::terminal ? play_view::terminal
           : chosen.mode == run_mode::headless ? play_view::headless
                                               : play_view::window;
    if (view != play_view::window || display_available()) return true;
    // Without a display the board can still be watched in a terminal, or recorded.
    if (isatty(STDOUT_FILENO) != 0) {
        std::fprintf(stderr, "glowgrid: no display to open a window on; playing the show in the terminal instead\n");
        view = play_view::terminal;
        return true;
    }
    std::fprintf(stderr, "glowgrid: no display to open a window on; record the show instead with "
                         "glowgrid --record show.mp4 (glowgrid --help lists the options)\n");
    status = e_fail;
    return false;
}

int play_live(play_view view, frame_consumer& outputs) {
    switch (view) {
    case play_view::terminal: return run_terminal(outputs);
    case play_view::headless: return run_headless(outputs);
    case play_view::window: break;
    }
    return run_window(outputs);
}

// Reads the content file of the show (--show, or the config file's show) into the slot,
// or says every problem and gives status 2; with --check, says that it is fine and gives
// 0. -1 when play goes on.
int prepare_own_show(const std::string& file, bool check) {
    std::string why;
    if (!make_show_slot(why)) return failed(why);
    const compiled_show show = compile_show(file);
    for (const std::string& line : show.problems) std::fprintf(stderr, "%s\n", line.c_str());
    if (!show.problems.empty()) return bad_options;
    if (!fill_show_slot(show.archive, why)) return failed(why);
    if (check) {
        std::printf("%s: fine\n", file.c_str());
        return 0;
    }
    return -1;
}

// --from: every show the player opens starts at the part asked for; a recording without
// --seconds records the rest of the opening. Status 2 for a part the opening lacks; -1
// when play goes on.
int start_part_way(options& chosen) {
    std::string why;
    const std::optional<std::int64_t> tick = opening_part_tick(chosen.from, why);
    if (!tick) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return why.rfind("--from", 0) == 0 ? bad_options : e_fail;
    }
    // The part's first frame is the one its first step renders.
    const std::int64_t before = *tick - 1;
    player_start_at(static_cast<std::uint64_t>(before));
    if ((chosen.mode == run_mode::record || chosen.mode == run_mode::dump) && !chosen.ticks) {
        const std::optional<std::int64_t> opening = measure_opening(why);
        if (!opening) return failed(why);
        if (*opening - before <= 0) {
            std::fprintf(stderr, "glowgrid: --from %s is past the opening: give --seconds for how long to record\n",
                         chosen.from.c_str());
            return bad_options;
        }
        chosen.ticks = static_cast<int>(*opening - before);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    options chosen;
    std::string why;
    if (!parse_options(argc - 1, argv + 1, chosen, why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return bad_options;
    }
    service_config config;
    if (!chosen.config_file.empty()) {
        chosen.config_file = absolute_path(chosen.config_file);
        if (!read_config(chosen.config_file, config, why)) {
            std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
            return bad_options;
        }
        // A sequence without a layout of its own follows the file's outputs.
        if (chosen.mode == run_mode::record && is_sequence_name(chosen.record_file) &&
            chosen.sequence.layouts.empty()) {
            std::vector<output_settings> outputs;
            for (const configured_output& out : config.outputs) outputs.push_back(out.settings);
            if (!sequence_layouts_of(outputs, chosen.config_file, chosen.sequence, why)) {
                std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
                return bad_options;
            }
        }
    }
    // [web] serves when --serve is not given; its token holds for either.
    const std::optional<web_settings> command_line_serve = chosen.serve;
    chosen.serve = served_web(command_line_serve, config);
    std::string note;
    if (!check_config({chosen.config_file, &config, &chosen.outputs, command_line_serve}, why, note)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return bad_options;
    }
    // The show to play: --show, or the config file's show.
    chosen.show_file = absolute_path(chosen.show_file);
    const std::string show_file = !chosen.show_file.empty() ? chosen.show_file : config.show.value_or("");
    if (chosen.check && !chosen.config_file.empty()) {
        std::printf("%s: fine, %zu output%s, %zu scheduled period%s\n", chosen.config_file.c_str(),
                    config.outputs.size(), config.outputs.size() == 1 ? "" : "s", config.schedule.size(),
                    config.schedule.size() == 1 ? "" : "s");
        if (!note.empty()) std::fprintf(stderr, "glowgrid: note: %s\n", note.c_str());
        if (show_file.empty()) return 0;
    }
    // The show and the board read their files from the working directory. A folder that
    // holds its own data/images.pak is kept; from any other, glowgrid moves to its data
    // folder, with the file names given on the command line fixed first.
    if (!holds_show_data(".")) {
        chosen.record_file = absolute_path(chosen.record_file);
        chosen.dump_file = absolute_path(chosen.dump_file);
        for (output_settings& out : chosen.outputs) {
            if (out.protocol == output_protocol::raw) out.raw_path = absolute_path(out.raw_path);
            out.wiring.map_file = absolute_path(out.wiring.map_file);
            out.cid_file = absolute_path(out.cid_file);
        }
        for (output_settings& layout : chosen.sequence.layouts) layout.wiring.map_file = absolute_path(layout.wiring.map_file);
    }
    const bool needs_show = chosen.mode != run_mode::help && chosen.mode != run_mode::version;
    if (!holds_show_data(".") && !enter_data_folder(why) && needs_show) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return e_fail;
    }
    // A show of one's own goes to the library through the slot, made before any thread,
    // also for a config file, whose reload may name a show.
    if (needs_show && !chosen.config_file.empty() && !make_show_slot(why)) return failed(why);
    if (needs_show && !show_file.empty()) {
        const int status = prepare_own_show(show_file, chosen.check);
        if (status >= 0) return status;
    }
    if (needs_show && !chosen.from.empty()) {
        const int status = start_part_way(chosen);
        if (status >= 0) return status;
    }
    play_view view = play_view::window;
    int refused = 0;
    const bool live = chosen.mode == run_mode::window || chosen.mode == run_mode::terminal ||
                      chosen.mode == run_mode::headless;
    if (live && !choose_view(chosen, view, refused)) return refused;
    // A stop or a reload asked for while the show starts is taken at the player's first
    // look, not by the signal's default action, which would end glowgrid unannounced.
    if (needs_show) player_catch_signals();
    // The outputs outlive the server, which reports on them; the server outlives play:
    // the player forgets its consumers when play ends.
    output_set outputs;
    std::unique_ptr<web_server> server;
    if (chosen.serve) {
        server = serve_player(*chosen.serve, outputs, why);
        if (server == nullptr) return failed(why);
    }
    switch (chosen.mode) {
    case run_mode::help: {
        std::string unmeasured;
        return print(usage_text(measure_opening(unmeasured)));
    }
    case run_mode::version: return print(version_text());
    case run_mode::record:
    case run_mode::dump: return run_recording(chosen);
    default: break;
    }
    // The outputs open before the show starts; E1.31 says goodbye when play ends. The
    // config file's outputs serve when the command line names none.
    if (!start_live_config(chosen.config_file, config, chosen.outputs, chosen.show_file, outputs, why,
                           command_line_serve)) {
        // What the outputs opened so far said comes first.
        log_flush();
        std::fprintf(stderr, "glowgrid: %s%s\n", chosen.outputs.empty() ? "" : "--output: ", why.c_str());
        return bad_options;
    }
    // Headless play that only outputs show ends with them, for its supervisor to see.
    if (view == play_view::headless && !server) end_play_when_outputs_end();
    const int status = play_live(view, live_front());
    stop_live_config(outputs);
    return outputs_have_ended() ? outputs_ended : status;
}
