// Image records, prepared once from what the archive loaded. The archive stores an image's
// pixel block (archive/image_header.h) pixel by pixel (byte q x F + f is pixel q of frame
// f); prepare_images turns it once into whole frames (byte f x P + q) with every level
// clamped to 0..63. This module depends on the archive, never the other way round.
//
// How the image player uses this, in anim_start:
//     const resource found = find_resource(anim_path);
//     const std::optional<image_frames> image = trusted_image(found);
//     if (!image || image->frame_size != panel_bytes || image->frame_count == 0) -> anim_missing
//     else each render copies image_frame(*image, anim_frame) (576 bytes) to the panel.
#pragma once

#include "archive/image_header.h"
#include "archive/resource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace show {

// Reorders every image record the loader trusts to whole frames and clamps its levels to
// 0..63, visiting the directory's records in order, a folder's records before the record
// after it. Called once, right after archive_load; it is not idempotent. An image whose
// header fails check_image, or whose scratch block cannot be allocated, stays untrusted.
void prepare_images();

// Forgets which images were prepared and releases the list of them. The library's
// shut-down calls it before archive_release; an archive released or loaded anew since
// the last prepare_images has no trusted images anyway.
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
// and which prepare_images has prepared from the archive loaded now. Anything else gives
// no value and must be treated as absent. Cheap enough for every anim_start; the frames
// stay valid until the archive is released.
std::optional<image_frames> trusted_image(const resource& found);

// Frame `frame` of the image: frame_size bytes, or an empty span when frame >= frame_count.
std::span<const std::uint8_t> image_frame(const image_frames& image, std::uint32_t frame);

} // namespace show
