// draw_frame at 400 × 400 on the software renderer, through an offscreen OpenGL context:
// the single instanced LED draw of the trimmed bodies (180 triangles each) next to the
// same draw of the full mesh (264) and to one draw per LED, all followed by glFinish so
// the whole frame is counted. CPU time is the drawing thread's; the /process_time run
// counts the software renderer's worker threads too.
#include "board/offscreen_gl.h"
#include "board/camera.h"
#include "board/renderer_variants.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace glowgrid;

// A busy picture: every level 0..63, a quarter of the LEDs glowing.
show::panel_frame mixed_panel() {
    show::panel_frame panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((i * 7) % 64);
    return panel;
}

bool ensure_scene() {
    static const bool ready = [] {
        std::string why;
        if (!open_offscreen(400, 400, why) || !setup_scene(SHOW_RUN_DIR "/flare2.jpg", why)) {
            std::fprintf(stderr, "panel_renderer_bench: %s\n", why.c_str());
            return false;
        }
        return true;
    }();
    return ready;
}

void draw_board(benchmark::State& state, led_pass pass, led_triangles triangles = led_triangles::trimmed) {
    if (!ensure_scene()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const auto panel = mixed_panel();
    const board_view view{panel, 1.0f, 0.0f, true};
    std::uint32_t ms = 0;
    for (auto _ : state) {
        draw_frame_variant(view, eye_position(ms), 400, 400, pass, triangles);
        glFinish();
        ms += show::tick_ms;
    }
}

void draw_frame_instanced(benchmark::State& state) { draw_board(state, led_pass::instanced); }
void draw_frame_instanced_full_mesh(benchmark::State& state) {
    draw_board(state, led_pass::instanced, led_triangles::full_mesh);
}
void draw_frame_576_draws(benchmark::State& state) { draw_board(state, led_pass::one_draw_per_led); }

// Each frame is one repetition, so the median is the median frame of 300.
BENCHMARK(draw_frame_instanced)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true);
BENCHMARK(draw_frame_instanced_full_mesh)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true);
BENCHMARK(draw_frame_576_draws)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true);
BENCHMARK(draw_frame_instanced)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
    ->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true);

} // namespace
