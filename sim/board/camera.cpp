#include "board/camera.h"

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
    return glm::perspectiveLH_ZO(field_of_view, aspect, near_plane, far_plane);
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

glm::mat4 view_matrix(std::uint32_t ms) {
    return glm::lookAtLH(eye_position(ms), glm::vec3(0.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
}

screen_point project_to_screen(const glm::vec3& p, std::uint32_t ms, int width, int height) {
    const glm::vec4 clip = projection_matrix(static_cast<float>(width) / static_cast<float>(height)) *
                           view_matrix(ms) * glm::vec4(p, 1.0f);
    const float ndc_x = clip.x / clip.w;
    const float ndc_y = clip.y / clip.w;
    return {(ndc_x + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - ndc_y) * 0.5f * static_cast<float>(height)};
}

} // namespace glowgrid
