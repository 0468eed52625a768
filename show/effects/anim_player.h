// Image-animation player: plays an image of the archive on the panel, one 24 x 24 frame
// per tick, looping. The show uses it for every person's portrait.
#pragma once

#include <cstdint>

namespace show {

// Resource path of the image to play; set by the script before anim_start, not copied.
extern const char* anim_path;

// Header of the image being played, inside the archive's directory; nullptr until an
// anim_start has found one. A failed start leaves it as it was.
extern const std::uint8_t* anim_image;

// Frame shown, 0 .. frame count - 1.
extern std::uint32_t anim_frame;

// Set when the last anim_start found no image it can play for anim_path (absent, or
// not trusted by the loader): the player then draws nothing and stands still.
extern bool anim_missing;

void anim_start();  // look anim_path up; on success start at frame 0
void anim_step();   // next frame, wrapping to 0
void anim_render(); // copy the current frame over the whole panel
void anim_stop();   // nothing to release

// Frame count of the image at anim_image; 0 when there is none.
std::uint32_t anim_frame_count();

} // namespace show
