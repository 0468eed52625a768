// An OpenGL 3.3 core context without a window (EGL on a surfaceless display, as Mesa's
// software renderer offers even with no display at all), drawing into a framebuffer with
// exactly 8 bits per channel that can be read back as a picture.
#pragma once

#include "host_io/rgb_image.h"

#include <string>

namespace glowgrid {

// Creates the context, makes it current and binds a width × height RGBA8 framebuffer as
// the draw target. False with a one-line reason when EGL or the context is unavailable.
bool open_offscreen(int width, int height, std::string& why);

// The framebuffer's pixels as RGB, top row first, into `image`, whose storage is reused
// from frame to frame. Waits for drawing to finish.
void read_offscreen(rgb_image& image);

// The same into a new picture.
rgb_image read_offscreen();

// Releases the framebuffer and the context.
void close_offscreen();

} // namespace glowgrid
