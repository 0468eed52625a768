// For the benchmarks and the picture tests only: the board drawn the ways it is not drawn
// in play, to compare their cost and show they give the same picture.
#pragma once

#include "board/panel_renderer.h"

namespace glowgrid {

// How the LED pass reaches the GPU: one instanced draw (as in play), or one draw per LED
// with its colour and place set before each.
enum class led_pass { instanced, one_draw_per_led };

// Which triangles make each LED body: the trimmed list (as in play, 180 triangles), or
// the full mesh as built (264).
enum class led_triangles { trimmed, full_mesh };

// draw_frame_from with the LED pass and the body's triangles chosen.
void draw_frame_variant(const board_view& view, const glm::vec3& eye, int width, int height, led_pass pass,
                        led_triangles triangles);

} // namespace glowgrid
