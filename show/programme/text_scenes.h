// The text segment, which runs the scroller and the compositor for exactly one pass of
// a text, and the long-text scene built on it. Both run only inside the show script.
#pragma once

#include <cstddef>

namespace show {

// Scrolls `text` once across the panel in the look of row `style_row` (0..2) of
// compositor_styles: starts and installs the scroller, then the compositor, waits
// scroll_duration ticks (the text's width + 36), removes the compositor and stops it,
// then removes and stops the scroller. The text must stay valid meanwhile.
void text_segment(const char* text, std::size_t style_row);

// Picks one of the four long texts (weights 100, 100, 100, 40) and a random look, and
// runs the text segment with them.
void long_text_scene();

} // namespace show
