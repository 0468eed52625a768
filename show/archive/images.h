// Image records. An image's payload is a 17-byte header: frame_count F, width, height
// (32-bit little-endian), a reserved byte and pixel_offset. Its pixel block is F x P bytes
// at pixel_offset in the data block, P = width x height. The archive stores it pixel by
// pixel (byte q x F + f is pixel q of frame f); prepare_images turns it once into whole
// frames (byte f x P + q) with every level clamped to 0..63.
//
// How the image player uses this, in anim_start:
//     const resource found = find_resource(anim_path);
//     const std::optional<image_frames> image = trusted_image(found);
//     if (!image || image->frame_size != panel_bytes || image->frame_count == 0) -> anim_missing
//     else each render copies image_frame(*image, anim_frame) (576 bytes) to the panel.
#pragma once

#include "archive/resource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Reorders every image record the loader trusts to whole frames and clamps its levels to
// 0..63, visiting the directory's records in order, a folder's records before the record
// after it. Called once, right after archive_load; it is not idempotent. An image whose
// header fails check_image, or whose scratch block cannot be allocated, stays untrusted.
void prepare_images();

// Forgets which images were prepared (archive_release calls it).
void release_images();

// An image as the player may play it.
struct image_frames {
    std::uint32_t frame_count;            // F
    std::uint32_t frame_size;             // P: bytes per frame, 576 for the show's 24 x 24 frames
    std::span<const std::uint8_t> pixels; // F x P bytes in the data block, levels 0..63;
                                          // frame f is the P bytes from f x P on
};

// The image behind a lookup's result when the loader trusts it: a found image record of
// this archive whose header is well formed, whose pixel block lies inside the data block
// and which prepare_images has prepared. Anything else gives no value and must be treated
// as absent. Cheap enough for every anim_start; the frames stay valid until the archive
// is released.
std::optional<image_frames> trusted_image(const resource& found);

// Frame `frame` of the image: frame_size bytes, or an empty span when frame >= frame_count.
std::span<const std::uint8_t> image_frame(const image_frames& image, std::uint32_t frame);

} // namespace show
