#include "board/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/vec4.hpp>

namespace glowgrid {
namespace {

// Radians per millisecond: the float32 nearest to 1/1500.
constexpr float angle_rate = 0.00066666666f;
// Field of view π/4 as float32.
constexpr float field_of_view = 0.78539819f;
constexpr float near_plane = 1.0f;
constexpr float far_plane = 1000.0f;
constexpr float orbit_radius = 30.0f;
constexpr float eye_height = 100.0f;

} // namespace

glm::mat4 projection_matrix(float aspect) {
    if (aspect >= 1.0f) return glm::perspectiveLH_ZO(field_of_view, aspect, near_plane, far_plane);
    // Taller than wide: the field upwards widens until the field across is π/4.
    const float upwards = 2.0f * std::atan(std::tan(field_of_view / 2.0f) / aspect);
    return glm::perspectiveLH_ZO(upwards, aspect, near_plane, far_plane);
}

float camera_angle(std::uint32_t ms) {
    // Reduced in double: a float32 product of a large millisecond count would move the
    // camera in visible jumps after a few days of uptime.
    const double turn = 2.0 * std::numbers::pi;
    return static_cast<float>(std::fmod(static_cast<double>(ms) * static_cast<double>(angle_rate), turn));
}

glm::vec3 eye_position(std::uint32_t ms) {
    const float theta = camera_angle(ms);
    return {orbit_radius * std::sin(theta), orbit_radius * std::cos(theta), eye_height};
}

glm::mat4 view_matrix(std::uint32_t ms) { return view_matrix_from(eye_position(ms)); }

glm::mat4 view_matrix_from(const glm::vec3& eye) {
    return glm::lookAtLH(eye, glm::vec3(0.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
}

camera_hand camera_dragged(const camera_hand& hand, std::uint32_t ms, float right, float down) {
    camera_hand turned = hand;
    if (!turned.held) {
        // Held from where the orbit has it now, so the picture does not jump.
        const glm::vec3 eye = eye_position(ms);
        const float off_axis = std::hypot(eye.x, eye.y);
        const float tilt = std::atan2(off_axis, eye.z);
        turned.lean_x = tilt * eye.x / off_axis;
        turned.lean_y = tilt * eye.y / off_axis;
        turned.held = true;
    }
    // The screen's right is close to world −y and its up to world −x: the eye moves the
    // other way from the pointer, so the board seems to follow it.
    turned.lean_y += right;
    turned.lean_x -= down;
    const float tilt = std::hypot(turned.lean_x, turned.lean_y);
    if (tilt > camera_tilt_limit) {
        turned.lean_x *= camera_tilt_limit / tilt;
        turned.lean_y *= camera_tilt_limit / tilt;
    }
    return turned;
}

camera_hand camera_zoomed(const camera_hand& hand, float notches) {
    camera_hand zoomed = hand;
    zoomed.zoom = std::clamp(hand.zoom * std::pow(0.9f, notches), camera_zoom_nearest, camera_zoom_farthest);
    return zoomed;
}

glm::vec3 eye_of(const camera_hand& hand, std::uint32_t ms) {
    if (!hand.held) return hand.zoom == 1.0f ? eye_position(ms) : eye_position(ms) * hand.zoom;
    const float distance = std::hypot(orbit_radius, eye_height) * hand.zoom;
    const float tilt = std::hypot(hand.lean_x, hand.lean_y);
    // Along the lean by the tilt's sine, up the axis by its cosine; straight above the
    // centre when there is no lean.
    const float across = tilt > 0.0f ? distance * std::sin(tilt) / tilt : 0.0f;
    return {hand.lean_x * across, hand.lean_y * across, distance * std::cos(tilt)};
}

screen_point project_to_screen(const glm::vec3& p, std::uint32_t ms, int width, int height) {
    return project_from_eye(p, eye_position(ms), width, height);
}

screen_point project_from_eye(const glm::vec3& p, const glm::vec3& eye, int width, int height) {
    const glm::vec4 clip = projection_matrix(static_cast<float>(width) / static_cast<float>(height)) *
                           view_matrix_from(eye) * glm::vec4(p, 1.0f);
    const float ndc_x = clip.x / clip.w;
    const float ndc_y = clip.y / clip.w;
    return {(ndc_x + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - ndc_y) * 0.5f * static_cast<float>(height)};
}

} // namespace glowgrid
