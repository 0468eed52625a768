// The text scroller: moves one text, in the small font, across its own 48 x 24 surface,
// one column left per tick. It never writes the panel; the text compositor, installed
// after it, reads the surface in the same render pass.
//
// Use: set scroll_text, scroller_start, install scroller_step and scroller_render, wait
// scroll_duration ticks (one full pass), remove both, scroller_stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

inline constexpr std::uint32_t scroll_surface_width = 48;
inline constexpr std::uint32_t scroll_surface_height = 24;
inline constexpr std::size_t scroll_surface_size = scroll_surface_width * scroll_surface_height;

// The text to scroll, zero-terminated Windows-1250; set by the script before
// scroller_start. Not copied: it must stay valid until scroller_stop.
extern const char* scroll_text;

// Ticks of one full pass: the text's width in columns + 36. Set by scroller_start.
extern const std::uint32_t& scroll_duration;

// Measures the text, resets the position to 0 and allocates the surface.
void scroller_start();

// Step callback: the text moves one column left, wrapping after a full pass.
void scroller_step();

// Render callback: clears the surface and prints the text at its current place.
void scroller_render();

// Releases the surface. Called after both callbacks have been removed.
void scroller_stop();

// Prints scroll_text at the pen's column, top edge at surface row 4, ink 63 (or only
// measures it while scroller_start measures).
void scroller_print();

// The surface, row-major (byte = row * 48 + column), levels 0 and 63 only; empty while
// the scroller is stopped.
std::span<const std::uint8_t> scroll_surface();

} // namespace show
