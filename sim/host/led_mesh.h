// The board's geometry and colour rules, without any graphics API: the LED body mesh
// (12 rings of 12 vertices, a cylinder under a dome), where each LED and its flare
// point stand, and how a panel level 0..63 becomes an LED colour and a flare colour.
#pragma once

#include "runtime/board.h"

#include <array>
#include <cstdint>

namespace glowgrid {

inline constexpr int ring_count = 12;
inline constexpr int ring_size = 12;
inline constexpr int mesh_vertex_count = ring_count * ring_size; // 144
inline constexpr int mesh_index_count = (ring_count - 1) * ring_size * 6; // 792: 264 triangles
inline constexpr int cylinder_ring_count = 5; // rings 0..4 all have radius 0.7
// The list actually drawn: each cylinder side as one quad (24 triangles), the dome's
// 144 triangles, and the 12 tip triangles that have area: 180 triangles.
inline constexpr int draw_index_count = (ring_size * 2 + (ring_count - cylinder_ring_count) * ring_size * 2 - ring_size) * 3;
using show::board_side;
inline constexpr int led_count = static_cast<int>(show::panel_bytes); // one per panel byte

// One ring of the LED body: its height, its radius and the z of its normals.
struct led_ring {
    float z;
    float radius;
    float normal_z;
};

// A mesh vertex as the vertex buffer holds it: position, then the (unnormalised) normal.
struct mesh_vertex {
    float x, y, z;
    float nx, ny, nz;
};
static_assert(sizeof(mesh_vertex) == 24);

// Ring i (0..11): z = i·2/11; rings 0..4 are the cylinder (radius 0.7), rings 5..11 the
// dome, whose radius shrinks to 0 at ring 11, the tip at z = 2.
led_ring ring_of(int i);

// Vertex 12·i + j is vertex j of ring i, at angle j·30° starting on the +y side.
std::array<mesh_vertex, mesh_vertex_count> build_led_vertices();

// Two triangles per ring pair and angle step, clockwise on the screen seen from outside;
// ring 0 stays open.
std::array<std::uint16_t, mesh_index_count> build_led_indices();

// The same surface with fewer triangles, derived from build_led_indices: the four
// coplanar quads of each cylinder side become one quad from ring 0 to ring 4, and the
// triangles with two corners on the tip (no area) are left out. Same vertices, same
// winding; flat colour means the same pixels in the same colour.
std::array<std::uint16_t, draw_index_count> build_led_draw_indices();

// The LED drawn at grid place (r, k), r, k = 0..23, stands at x = (r − 12)·3,
// y = (k − 12)·3 and shows panel byte 24·r + 23 − k; its flare point floats at z = 1.
struct board_place {
    float x;
    float y;
};
board_place place_of(int r, int k);
inline constexpr int panel_byte_at(int r, int k) { return board_side * r + (board_side - 1) - k; }
inline constexpr float flare_height = 1.0f;

// An LED's flat colour, each channel 0..1; green is always 0.
struct led_colour {
    float red;
    float green;
    float blue;
};

// The LED's level for panel byte v: 0.25 + v·3/256 (0.25 dark, 0.98828125 at 63).
float led_level(std::uint8_t v);

// The LED's colour: its level times the red and blue factors, clamped to 0..1.
led_colour led_colour_of(std::uint8_t v, float red_factor, float blue_factor);

// The display curve a screen may offer, off unless a person asks for it: the level for
// panel byte v with the dim levels lifted, 0.25 + 0.73828125·√(v / 63). Dark stays 0.25
// and 63 stays 0.98828125; the text looks' halo at 7 and 15 shows at 0.50 and 0.61
// instead of 0.33 and 0.43.
float led_level_on_screen(std::uint8_t v);

// The LED's colour at that level, as led_colour_of.
led_colour led_colour_on_screen(std::uint8_t v, float red_factor, float blue_factor);

// The flare colour as a 32-bit ARGB word (alpha 0, green 0): 0 below level 48, else
// g = (v − 48)·16 times each factor, truncated, so 0x00F00000 for a red 63.
std::uint32_t flare_colour_of(std::uint8_t v, float red_factor, float blue_factor);

} // namespace glowgrid
