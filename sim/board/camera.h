// The camera that circles above the board: once per 2π·1500 ms, at height 100 and
// radius 30, looking at the origin with world −x as its up. Matrices are left-handed and
// act on column vectors (clip = projection · view · world · p), so the screen shows the
// same picture as the row-vector convention with the transposed matrices.
#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace glowgrid {

// Left-handed perspective: field of view π/4, near 1, far 1000, the depth of view space
// mapped to 0..1 between near and far. `aspect` is width / height. The field is π/4 along
// the picture's shorter side (upwards in a square or wide picture, across in a tall one),
// so the board fits any picture as it fits a square one of that side.
glm::mat4 projection_matrix(float aspect = 1.0f);

// The camera angle in radians (0..2π) after `ms` milliseconds of the clock.
float camera_angle(std::uint32_t ms);

// Where the eye is after `ms` milliseconds: (30·sin θ, 30·cos θ, 100).
glm::vec3 eye_position(std::uint32_t ms);

// The left-handed look-at matrix from the eye at `ms` towards the origin.
glm::mat4 view_matrix(std::uint32_t ms);

// The same from any eye: towards the origin, world −x up.
glm::mat4 view_matrix_from(const glm::vec3& eye);

// How a person has moved the window's camera: not at all (it circles on its own), or
// turned by a drag and held where it was left; nearer or farther by the wheel either way.
struct camera_hand {
    bool held = false;   // a drag took the camera off its orbit
    float lean_x = 0.0f; // while held: the eye's lean from the board's axis towards world +x
    float lean_y = 0.0f; // ... and +y, in radians; the length of the two is the tilt
    float zoom = 1.0f;   // the eye's distance as a multiple of the orbit's
};

// The tilt a drag can reach (about 57°: beyond, the bodies hide the board) and the range
// of the zoom.
inline constexpr float camera_tilt_limit = 1.0f;
inline constexpr float camera_zoom_nearest = 0.35f;
inline constexpr float camera_zoom_farthest = 3.0f;

// The hand after a drag of `right` and `down` radians (screen pixels times the view's
// turn per pixel), from where the camera is at `ms`: the board turns as if held, the
// part under the pointer going with it; the tilt stops at its limit.
camera_hand camera_dragged(const camera_hand& hand, std::uint32_t ms, float right, float down);

// The hand after `notches` turns of the wheel, positive nearer: 10 % of the distance
// each, within the zoom's range.
camera_hand camera_zoomed(const camera_hand& hand, float notches);

// Where the eye is at `ms`: on the orbit (eye_position, its distance times the zoom), or
// where the hand holds it.
glm::vec3 eye_of(const camera_hand& hand, std::uint32_t ms);

// Screen position of world point p in pixels of a width × height picture, x to the right
// and y downwards from the top-left corner. For tests and tools that check the picture.
struct screen_point {
    float x;
    float y;
};
screen_point project_to_screen(const glm::vec3& p, std::uint32_t ms, int width, int height);
screen_point project_from_eye(const glm::vec3& p, const glm::vec3& eye, int width, int height);

} // namespace glowgrid
