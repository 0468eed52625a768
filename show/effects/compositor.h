// The text compositor: turns the scroller's 48 x 24 surface into the panel picture. It
// shows the surface's middle 24 columns (12 to 35) and dresses the text in one of three
// styles: an outline halo, plain, or a background glowing at the top and bottom edges.
//
// Use: scroller_start and install the scroller's callbacks, then compositor_start with a
// row of compositor_styles and install compositor_step and compositor_render after them,
// so the render callback reads a surface the scroller has just redrawn.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace show {

// One look: prepare fills the two work images, which start dark, from the surface;
// combine builds the panel from the images and the surface.
struct compositor_style {
    void (*prepare)();
    void (*combine)();
};

// Row 0 outline halo (text 63, one or two steps out 7, three steps out 15), row 1 plain,
// row 2 edge gradient (31 at the top and bottom rows fading to 0 by row 6 and row 17).
extern const std::array<compositor_style, 3> compositor_styles;

// Keeps the style and allocates the two 48 x 26 work images.
void compositor_start(const compositor_style& style);

// Step callback: the compositor has no per-tick state.
void compositor_step();

// Render callback: composes the scroller's current surface into all 576 panel bytes.
void compositor_render();

// Releases the work images.
void compositor_stop();

// What compositor_render does, on a given 48 x 24 surface (levels 0 and 63); an empty
// span counts as a dark surface. Does nothing before compositor_start.
void compositor_compose(std::span<const std::uint8_t> surface);

} // namespace show
