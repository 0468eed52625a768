#include "effects/anim_player.h"

#include "archive/images.h"
#include "archive/resource.h"
#include "runtime/panel.h"

#include <algorithm>
#include <optional>

namespace show {

const char* anim_path = nullptr;
const std::uint8_t* anim_image = nullptr;
std::uint32_t anim_frame = 0;
bool anim_missing = false;

namespace {

// The frames of the image at anim_image, as the loader prepared them.
constinit image_frames playing{0, 0, {}};

} // namespace

void anim_start() {
    const resource found = find_resource(anim_path);
    const std::optional<image_frames> image = trusted_image(found);
    // The player copies whole panels, so only images of 24 x 24 frames can play.
    if (!image || image->frame_size != panel_bytes || image->frame_count == 0) {
        anim_missing = true;
        return;
    }
    anim_image = found.payload.data();
    playing = *image;
    anim_frame = 0;
    anim_missing = false;
}

void anim_step() {
    if (anim_missing) return;
    const std::uint32_t next = anim_frame + 1;
    anim_frame = next >= playing.frame_count ? 0 : next;
}

void anim_render() {
    if (anim_missing) return;
    const auto frame = image_frame(playing, anim_frame);
    std::copy(frame.begin(), frame.end(), panel.begin());
}

void anim_stop() {}

std::uint32_t anim_frame_count() { return anim_image == nullptr ? 0 : playing.frame_count; }

} // namespace show
