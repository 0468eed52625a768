#include "host/led_mesh.h"

#include "host_io/picture_colour.h"

#include <algorithm>
#include <cmath>

namespace glowgrid {
namespace {

// The float32 constants the body is built from: ring spacing 2/11, angle step π/6.
constexpr float ring_step = 0.18181819f;
constexpr float angle_step = 0.52359879f;
constexpr float body_radius = 0.7f;

// Truncates towards zero and keeps the channel inside its byte, so a factor or a level
// outside the usual range cannot spill into the neighbouring channel.
std::uint32_t channel(float value) {
    const float t = std::trunc(value);
    return static_cast<std::uint32_t>(std::clamp(t, 0.0f, 255.0f));
}

} // namespace

led_ring ring_of(int i) {
    const float z = static_cast<float>(i) * ring_step;
    if (i < cylinder_ring_count) return {z, body_radius, 0.0f};
    // The dome is the top of an ellipsoid with semi-axes 0.7, 0.7, 1 centred at z = 1.
    const float t = static_cast<float>(2 * i - 11) / 11.0f;
    const float radius = body_radius * std::sqrt(std::max(0.0f, 1.0f - t * t));
    return {z, radius, t};
}

std::array<mesh_vertex, mesh_vertex_count> build_led_vertices() {
    std::array<mesh_vertex, mesh_vertex_count> vertices{};
    for (int i = 0; i < ring_count; ++i) {
        const led_ring ring = ring_of(i);
        for (int j = 0; j < ring_size; ++j) {
            const float phi = static_cast<float>(j) * angle_step;
            const float x = ring.radius * std::sin(phi);
            const float y = ring.radius * std::cos(phi);
            vertices[static_cast<std::size_t>(ring_size * i + j)] = {x, y, ring.z, x, y, ring.normal_z};
        }
    }
    return vertices;
}

std::array<std::uint16_t, mesh_index_count> build_led_indices() {
    std::array<std::uint16_t, mesh_index_count> indices{};
    std::size_t n = 0;
    auto put = [&](int index) { indices[n++] = static_cast<std::uint16_t>(index); };
    for (int i = 0; i + 1 < ring_count; ++i) {
        for (int j = 0; j < ring_size; ++j) {
            const int next = (j + 1) % ring_size;
            const int low = ring_size * i;
            const int high = ring_size * (i + 1);
            put(low + j);
            put(high + j);
            put(low + next);
            put(low + next);
            put(high + j);
            put(high + next);
        }
    }
    return indices;
}

std::array<std::uint16_t, draw_index_count> build_led_draw_indices() {
    const auto full = build_led_indices();
    std::array<std::uint16_t, draw_index_count> indices{};
    std::size_t n = 0;
    // A ring pair's triangle pair (low+j, high+j, low+next), (low+next, high+j, high+next),
    // stretched from ring 0 to the top cylinder ring.
    constexpr int top = ring_size * (cylinder_ring_count - 1);
    for (int j = 0; j < ring_size; ++j) {
        const int next = (j + 1) % ring_size;
        for (const int index : {j, top + j, next, next, top + j, top + next})
            indices[n++] = static_cast<std::uint16_t>(index);
    }
    // The rest as built, from the pair above the top cylinder ring, less the triangles
    // with two corners on the tip ring.
    constexpr int tip = ring_size * (ring_count - 1);
    const auto first = static_cast<std::size_t>((cylinder_ring_count - 1) * ring_size * 6);
    for (std::size_t t = first; t < full.size(); t += 3) {
        int on_tip = 0;
        for (std::size_t c = 0; c < 3; ++c) on_tip += full[t + c] >= tip ? 1 : 0;
        if (on_tip >= 2) continue;
        for (std::size_t c = 0; c < 3; ++c) indices[n++] = full[t + c];
    }
    return indices;
}

board_place place_of(int r, int k) {
    return {static_cast<float>((r - 12) * 3), static_cast<float>((k - 12) * 3)};
}

float led_level(std::uint8_t v) { return board_body_level(v); }

led_colour led_colour_of(std::uint8_t v, float red_factor, float blue_factor) {
    const float level = led_level(v);
    return {std::clamp(level * red_factor, 0.0f, 1.0f), 0.0f, std::clamp(level * blue_factor, 0.0f, 1.0f)};
}

float led_level_on_screen(std::uint8_t v) {
    const float top = static_cast<float>(show::top_level);
    const float full = led_level(show::top_level) - led_level(0);
    return led_level(0) + full * std::sqrt(std::min(static_cast<float>(v), top) / top);
}

led_colour led_colour_on_screen(std::uint8_t v, float red_factor, float blue_factor) {
    const float level = led_level_on_screen(v);
    return {std::clamp(level * red_factor, 0.0f, 1.0f), 0.0f, std::clamp(level * blue_factor, 0.0f, 1.0f)};
}

std::uint32_t flare_colour_of(std::uint8_t v, float red_factor, float blue_factor) {
    if (v < board_glow_threshold) return 0;
    const float g = static_cast<float>(board_glow_tint(v));
    return (channel(g * red_factor) << 16) | channel(g * blue_factor);
}

} // namespace glowgrid
