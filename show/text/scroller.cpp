#include "text/scroller.h"

#include "runtime/platform.h"
#include "text/text.h"

#include <algorithm>

namespace show {

// An empty text until the script sets one, so a start without a text scrolls nothing.
constinit const char* scroll_text = "";

namespace {

// Ticks of a pass beyond the text's width: the text enters at column 48 and has left
// the compositor's window once its last column has reached column 12, 36 columns on.
constexpr std::uint32_t pass_margin = 36;
constexpr std::int32_t text_top = 4; // surface row of the text's top edge

// The surface, 1152 bytes, allocated by scroller_start, released by scroller_stop.
constinit std::uint8_t* surface = nullptr;

// Where the scroller draws: paper leaves the cleared surface alone, ink is set per print.
constinit text_target scroll_target{nullptr, scroll_surface_width, scroll_surface_height, 0, leave_pixel, 63};

// Ticks since the pass began, 0 .. duration - 1; set by scroller_start and scroller_step.
constinit std::uint32_t scroll_position = 0;

// Width of scroll_text in the small font, in columns; set by scroller_start.
constinit std::uint32_t scroll_text_width = 0;

// scroll_text_width + 36; set by scroller_start, read by the script as its wait.
constinit std::uint32_t duration = 0;

} // namespace

constinit const std::uint32_t& scroll_duration = duration;

void scroller_print() {
    scroll_target.ink = 63;
    pen_y = text_top;
    print_text(scroll_text, scroll_target);
}

void scroller_start() {
    scroll_position = 0;
    select_font(0);
    scroll_target.flags |= measure_only;
    scroller_print();
    scroll_text_width = text_width;
    duration = text_width + pass_margin;
    scroll_target.flags &= static_cast<std::uint8_t>(~measure_only);

    // A start without a stop in between must not leak the previous surface.
    heap_release(surface);
    surface = static_cast<std::uint8_t*>(heap_allocate(scroll_surface_size));
    scroll_target.buffer = surface;
}

void scroller_step() {
    std::uint32_t p = scroll_position + 1;
    if (p >= scroll_text_width + pass_margin) p = 0;
    scroll_position = p;
}

void scroller_render() {
    if (surface == nullptr) return;
    std::fill_n(surface, scroll_surface_size, std::uint8_t{0});
    // At position 0 the text lies just right of the surface; each tick brings one column in.
    pen_x = static_cast<std::int32_t>(scroll_surface_width) - static_cast<std::int32_t>(scroll_position);
    scroller_print();
}

void scroller_stop() {
    heap_release(surface);
    surface = nullptr;
    scroll_target.buffer = nullptr;
}

std::span<const std::uint8_t> scroll_surface() {
    if (surface == nullptr) return {};
    return {surface, scroll_surface_size};
}

} // namespace show
