// The 3-D board: 576 LED bodies in flat colours following their panel bytes, additive
// glow sprites tinted (level − 48) · 16 over the LEDs above level 48 (48 and below add
// nothing), seen by the circling camera.
// Needs a current OpenGL 3.3 core context; draws into the bound framebuffer.
#pragma once

#include "runtime/board.h"

#include <cstdint>
#include <span>
#include <string>

#include <glm/vec3.hpp>

namespace glowgrid {

// What one frame shows: the host's copy of the panel and its view settings.
struct board_view {
    std::span<const std::uint8_t, show::panel_bytes> panel; // levels 0..63, byte 24·row + column
    float red_factor;                         // 1 at start; swapped with blue by C
    float blue_factor;                        // 0 at start
    bool flares_enabled;                      // the glow sprites are drawn when set
    bool display_curve = false;               // LEDs at the lifted levels of led_level_on_screen
};

// The glow texture every view loads, from the working directory.
inline constexpr const char* flare_texture_file = "flare2.jpg";

// Builds the LED mesh, the sprite points, the shaders and the glow texture decoded from
// `flare_file` (a JPEG). False with a one-line reason at the first failure.
bool setup_scene(const char* flare_file, std::string& why);

// Draws one frame into a viewport of width × height pixels, the camera placed for `ms`
// milliseconds of the clock: one instanced draw of the trimmed LED bodies, then the glow.
// The board fits the viewport's shorter side. The caller presents it.
void draw_frame(const board_view& view, std::uint32_t ms, int width, int height);

// The same seen from `eye` (looking at the origin, world −x up), as a person turned it.
void draw_frame_from(const board_view& view, const glm::vec3& eye, int width, int height);

// Releases the texture, the buffers and the shaders; safe to call after a failed set-up.
void release_scene();

} // namespace glowgrid
