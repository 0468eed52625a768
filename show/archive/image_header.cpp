/*
 * Reads an image header and tests its sizes in an order that keeps a wrapped product or difference
 * from ever deciding the result.
 */
#include "archive/image_header.h"

#include "runtime/little_endian.h"

#include <limits>

namespace show {
namespace {

constexpr std::uint64_t largest_block = std::numeric_limits<std::uint32_t>::max();

} // namespace

image_check check_image(std::span<const std::uint8_t> payload, std::size_t data_size) {
    image_check result{image_problem::header_cut, {}, 0};
    if (payload.size() < image_header_size) return result;
    // Byte 12 is the reserved one, so the last field starts at 13.
    result.header = {read_u32_le(payload, 0), read_u32_le(payload, 4), read_u32_le(payload, 8),
                     read_u32_le(payload, 13)};
    const std::uint64_t pixels = std::uint64_t{result.header.width} * result.header.height;
    const std::uint64_t block = pixels * result.header.frame_count; // < 2^64 once pixels < 2^32
    if (pixels > largest_block || block > largest_block) {
        result.problem = image_problem::size_overflow;
        return result;
    }
    // The offset is tested first so that the subtraction cannot wrap. With 1000 data bytes, offset
    // 900 admits a block of 100 but not 101, and offset 1000 only an empty one.
    if (result.header.pixel_offset > data_size || block > data_size - result.header.pixel_offset) {
        result.problem = image_problem::outside_data;
        return result;
    }
    result.problem = image_problem::none;
    // Loses nothing, as block is at most largest_block here.
    result.block_size = static_cast<std::uint32_t>(block);
    return result;
}

} // namespace show
