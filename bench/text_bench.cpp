// Cost of a scrolled text per tick: the scroller's step and render (clear the surface,
// print the whole text with per-glyph rejection) and the compositor's render, with the
// longest of the show's texts, and what measuring that text costs at scroller_start.
#include "effects/compositor.h"
#include "programme/text_table.h"
#include "runtime/panel.h"
#include "text/scroller.h"
#include "text/text.h"

#include <benchmark/benchmark.h>

namespace {

const char* longest_text() {
    return show::text_table[3].text;
}

void bm_scrolled_text_tick(benchmark::State& state) {
    show::text_init();
    show::scroll_text = longest_text();
    show::scroller_start();
    show::compositor_start(show::compositor_styles[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        show::scroller_step();
        show::compositor_step();
        show::scroller_render();
        show::compositor_render();
        benchmark::DoNotOptimize(show::panel.data());
    }
    show::compositor_stop();
    show::scroller_stop();
    show::text_shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_scrolled_text_tick)->Name("text_segment/tick")->ArgName("style")->DenseRange(0, 2);

void bm_measure_longest_text(benchmark::State& state) {
    show::text_init();
    show::text_target measure{nullptr, 0, 0, show::measure_only, show::leave_pixel, 63};
    for (auto _ : state) {
        show::print_text(longest_text(), measure);
        benchmark::DoNotOptimize(show::text_width);
    }
    show::text_shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_measure_longest_text)->Name("print_text/measure_credits");

} // namespace
