// The camera that circles above the board: once per 2π·1500 ms, at height 100 and
// radius 30, looking at the origin with world −x as its up. Matrices are left-handed and
// act on column vectors (clip = projection · view · world · p), so the screen shows the
// same picture as the row-vector convention with the transposed matrices.
#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace glowgrid {

// Left-handed perspective: vertical field of view π/4, near 1, far 1000, the depth of
// view space mapped to 0..1 between near and far. `aspect` is width / height.
glm::mat4 projection_matrix(float aspect = 1.0f);

// The camera angle in radians (0..2π) after `ms` milliseconds of the clock.
float camera_angle(std::uint32_t ms);

// Where the eye is after `ms` milliseconds: (30·sin θ, 30·cos θ, 100).
glm::vec3 eye_position(std::uint32_t ms);

// The left-handed look-at matrix from the eye at `ms` towards the origin.
glm::mat4 view_matrix(std::uint32_t ms);

// Screen position of world point p in pixels of a width × height picture, x to the right
// and y downwards from the top-left corner. For tests and tools that check the picture.
struct screen_point {
    float x;
    float y;
};
screen_point project_to_screen(const glm::vec3& p, std::uint32_t ms, int width, int height);

} // namespace glowgrid
