// libFuzzer target: arbitrary bytes as one of imagepak's picture inputs, a PNG strip or
// an animated GIF (the build compiles this file once for each, PICTURE_GIF choosing).
// The reader either refuses them with input_error or gives whole 24 x 24 frames of
// levels 0..63 within the frame limit; anything else it throws ends the run, and the
// fuzzer's memory limit catches an expansion the limits missed.
//
// A PNG chunk carries a CRC of its type and data, which nearly every mutation breaks,
// and libpng refuses such a chunk before it reads what is in it. So the PNG target gives
// every chunk its right CRC before the reader sees it: mutations reach the chunks'
// contents, the pictures' rows and libpng's transformations.
#include "imagepak/picture_files.h"

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

// `file` with the CRC of every whole chunk after the signature made right; a chunk cut
// short at the end is left as it is.
[[maybe_unused]] std::vector<std::uint8_t> with_chunk_crcs(std::span<const std::uint8_t> file) {
    std::vector<std::uint8_t> fixed(file.begin(), file.end());
    std::size_t at = 8; // the signature
    while (at + 12 <= fixed.size()) {
        const std::uint32_t length = std::uint32_t{fixed[at]} << 24 | std::uint32_t{fixed[at + 1]} << 16 |
                                     std::uint32_t{fixed[at + 2]} << 8 | fixed[at + 3];
        if (length > fixed.size() - at - 12) break;
        // The CRC covers the type and the data, and is written most significant byte first.
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, fixed.data() + at + 4, length + 4));
        std::uint8_t* end = fixed.data() + at + 8 + length;
        end[0] = static_cast<std::uint8_t>(crc >> 24);
        end[1] = static_cast<std::uint8_t>(crc >> 16);
        end[2] = static_cast<std::uint8_t>(crc >> 8);
        end[3] = static_cast<std::uint8_t>(crc);
        at += 12 + length;
    }
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
#if PICTURE_GIF
        const imagepak::animation frames = imagepak::read_gif(std::span(data, size), "fuzz.gif");
#else
        const std::vector<std::uint8_t> file = with_chunk_crcs(std::span(data, size));
        const imagepak::animation frames = imagepak::read_png_strip(file, "fuzz.png");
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
