/*
 * Scrolls one text by running the scroller and the compositor as a pair of callbacks in each list
 * while the script waits out the scroll.
 */
#include "programme/text_scenes.h"

#include "effects/compositor.h"
#include "programme/text_table.h"
#include "runtime/callbacks.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "text/scroller.h"

namespace show {

void text_segment(const char* text, std::size_t style_row) {
    scroll_text = text;
    scroller_start();
    add_step(&scroller_step);
    add_render(&scroller_render);
    // Installed after the scroller, so each render pass composes a freshly drawn surface.
    compositor_start(compositor_styles[style_row]);
    add_step(&compositor_step);
    add_render(&compositor_render);

    wait_ticks(scroll_duration);

    // Taking the compositor out first leaves no empty slot ahead of a callback that is still
    // installed.
    remove_step(&compositor_step);
    remove_render(&compositor_render);
    compositor_stop();
    remove_step(&scroller_step);
    remove_render(&scroller_render);
    scroller_stop();
}

void long_text_scene() {
    const std::uint32_t draw = random_below_reseeded(text_table_range);
    // A draw of 250, for example, lies in 200..299 and gives entry 2.
    const std::size_t entry = text_table_entry(draw);
    const std::size_t style_row = random_below(static_cast<std::uint32_t>(compositor_styles.size()));
    text_segment(text_table[entry].text, style_row);
}

} // namespace show
