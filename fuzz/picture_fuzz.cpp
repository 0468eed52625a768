// libFuzzer target: arbitrary bytes as one of imagepak's picture inputs, a PNG strip or
// an animated GIF (the build compiles this file once for each, PICTURE_GIF choosing).
// The reader either refuses them with input_error or gives whole 24 x 24 frames of
// levels 0..63 within the frame limit; anything else it throws ends the run, and the
// fuzzer's memory limit catches an expansion the limits missed.
#include "imagepak/picture_files.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
#if PICTURE_GIF
        const imagepak::animation frames = imagepak::read_gif(std::span(data, size), "fuzz.gif");
#else
        const imagepak::animation frames = imagepak::read_png_strip(std::span(data, size), "fuzz.png");
#endif
        if (frames.frame_count() == 0 || frames.frame_count() > imagepak::most_frames ||
            frames.levels.size() != frames.frame_count() * imagepak::frame_pixels)
            __builtin_trap();
        for (const std::uint8_t level : frames.levels)
            if (level > imagepak::max_level) __builtin_trap();
    } catch (const imagepak::input_error&) {
    }
    return 0;
}
