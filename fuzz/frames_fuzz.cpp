// libFuzzer target: arbitrary bytes as a .frames text. The parser either refuses them
// with input_error or gives whole 24 x 24 frames of levels 0..63, never more than an
// image may hold; anything else it throws (bad_alloc, length_error) ends the run.
#include "imagepak/frames_text.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const imagepak::animation frames =
            imagepak::parse_frames({reinterpret_cast<const char*>(data), size}, "fuzz.frames");
        if (frames.frame_count() == 0 || frames.frame_count() > imagepak::most_frames ||
            frames.levels.size() != frames.frame_count() * imagepak::frame_pixels)
            __builtin_trap();
        for (const std::uint8_t level : frames.levels)
            if (level > imagepak::max_level) __builtin_trap();
        // What is written back reads back the same.
        if (imagepak::parse_frames(imagepak::format_frames(frames, "again"), "again.frames").levels != frames.levels)
            __builtin_trap();
    } catch (const imagepak::input_error&) {
    }
    return 0;
}
