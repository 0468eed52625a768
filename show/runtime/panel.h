// The panel buffer: 24 rows of 24 LEDs, one byte each, row-major (byte 24 * row + column,
// row 0 at the top), levels 0 (dark) to 63 (full). One static block for the library's
// whole life; render callbacks write it, the host reads it between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

inline constexpr int panel_width = 24;
inline constexpr int panel_height = 24;
inline constexpr std::size_t panel_size = 576;
inline constexpr std::uint8_t max_level = 63;

using panel_frame = std::array<std::uint8_t, panel_size>;

extern panel_frame panel;

} // namespace show
