// The 17-byte header at the start of an image record's payload: frame_count F, width,
// height (32-bit little-endian), a reserved byte and pixel_offset. Its pixel block is
// F x P bytes at pixel_offset in the data block, P = width x height. The loader checks
// every header while it walks the directory; the image preparation checks it again
// before touching a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

inline constexpr std::size_t image_header_size = 17;

struct image_header {
    std::uint32_t frame_count;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pixel_offset;
};

enum class image_problem : std::uint8_t {
    none,
    header_cut,    // the payload is shorter than the 17-byte header
    size_overflow, // width x height, or F times that, does not fit in 32 bits
    outside_data,  // the pixel block reaches past the end of the data block
};

struct image_check {
    image_problem problem;
    image_header header;     // read when the payload holds a whole header
    std::uint32_t block_size; // F x P when problem is none
};

// Reads the header at the start of an image record's payload and checks that its pixel
// block lies inside a data block of `data_size` bytes.
image_check check_image(std::span<const std::uint8_t> payload, std::size_t data_size);

} // namespace show
