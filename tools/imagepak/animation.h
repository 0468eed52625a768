// What imagepak moves between files: an animation of 24 x 24 frames, levels 0..63, and
// the error every reader throws for input it cannot take.
#pragma once

#include "runtime/board.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagepak {

inline constexpr std::uint32_t frame_side = show::board_side;
inline constexpr std::size_t frame_pixels = show::panel_bytes;
inline constexpr std::uint8_t max_level = show::top_level;

struct animation {
    // Frame after frame, each row-major (byte 24 x row + column, row 0 at the top), one
    // byte per LED, levels 0..63; a frame held for n ticks appears n times.
    std::vector<std::uint8_t> levels;

    std::size_t frame_count() const { return levels.size() / frame_pixels; }
};

// How many frames from frame `first` on (it included, `first` < frame_count) are equal to
// it, at most `most`: the ticks one written frame can stand for.
inline std::size_t equal_run(const animation& frames, std::size_t first, std::size_t most) {
    const std::uint8_t* const start = frames.levels.data() + first * frame_pixels;
    std::size_t run = 1;
    while (first + run < frames.frame_count() && run < most &&
           std::equal(start, start + frame_pixels, start + run * frame_pixels))
        ++run;
    return run;
}

// Input that cannot be used; the message names the file (and line) and what is wrong.
struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How far an input may expand. A shipped portrait is a file of under 50 KB that plays
// about 100 ticks, so these stop only runaway input (a hold of millions of ticks, a GIF of
// maximal delays, a strip thousands of frames tall) before it is allocated.
inline constexpr std::size_t largest_input_file = std::size_t{16} << 20; // bytes of one input file
inline constexpr std::size_t most_frames = 10'000;                       // ticks of one image (7 minutes)
inline constexpr std::size_t largest_data_block = std::size_t{64} << 20; // bytes of all images' frames

// The one line for an image of more than most_frames ticks, after "<file>: " (or "<file>:<line>: ").
inline std::string too_many_frames() {
    return "the image grows past " + std::to_string(most_frames) + " frames, the most one image may hold";
}

} // namespace imagepak
