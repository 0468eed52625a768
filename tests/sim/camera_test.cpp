// The camera and its projection: left-handed, circling once per 2π·1500 ms, with panel
// byte 0 always at the top left of the screen.
#include "board/camera.h"
#include "board/led_mesh.h"

#include <gtest/gtest.h>

#include <numbers>

#include <glm/vec4.hpp>

namespace {

using namespace glowgrid;

TEST(camera, projection_is_the_left_handed_perspective_of_a_quarter_turn) {
    const glm::mat4 p = projection_matrix();
    EXPECT_NEAR(p[0][0], 2.4142135f, 1e-6f);
    EXPECT_NEAR(p[1][1], 2.4142135f, 1e-6f);
    EXPECT_NEAR(p[2][2], 1000.0f / 999.0f, 1e-6f);
    EXPECT_NEAR(p[3][2], -1000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(p[2][3], 1.0f); // view-space depth goes to w
    // Depth 0 at the near plane, 1 at the far plane.
    const glm::vec4 near_point = p * glm::vec4(0, 0, 1, 1);
    const glm::vec4 far_point = p * glm::vec4(0, 0, 1000, 1);
    EXPECT_NEAR(near_point.z / near_point.w, 0.0f, 1e-6f);
    EXPECT_NEAR(far_point.z / far_point.w, 1.0f, 1e-6f);
}

TEST(camera, eye_circles_at_height_100_and_radius_30) {
    struct eye_case {
        std::uint32_t ms;
        float x, y;
    };
    const float quarter = static_cast<float>(std::numbers::pi / 2 * 1500);
    const eye_case cases[] = {
        {0, 0.0f, 30.0f},
        {static_cast<std::uint32_t>(quarter), 30.0f, 0.0f},
        {static_cast<std::uint32_t>(2 * quarter), 0.0f, -30.0f},
        {static_cast<std::uint32_t>(3 * quarter), -30.0f, 0.0f},
        {static_cast<std::uint32_t>(4 * quarter), 0.0f, 30.0f}, // one revolution in about 9425 ms
    };
    for (const eye_case& c : cases) {
        const glm::vec3 eye = eye_position(c.ms);
        EXPECT_NEAR(eye.x, c.x, 0.05f) << c.ms;
        EXPECT_NEAR(eye.y, c.y, 0.05f) << c.ms;
        EXPECT_EQ(eye.z, 100.0f);
    }
    // The angle stays smooth late in the counter's range, where a float32 product of the
    // milliseconds would move in steps of hundreds of milliseconds.
    const float a = camera_angle(4'000'000'000u);
    const float b = camera_angle(4'000'000'010u);
    EXPECT_NEAR(b - a, 10 * 0.00066666666f, 1e-4f);
}

// The four corner bytes land in the four corners of the screen at every camera angle.
TEST(camera, corner_bytes_stay_in_their_screen_corners) {
    struct corner_case {
        int byte;
        bool left, top;
    };
    const corner_case corners[] = {{0, true, true}, {23, false, true}, {552, true, false}, {575, false, false}};
    for (std::uint32_t ms = 0; ms < 9425; ms += 250) {
        for (const corner_case& c : corners) {
            const int r = c.byte / 24;
            const int k = 23 - c.byte % 24;
            const board_place place = place_of(r, k);
            const screen_point s = project_to_screen({place.x, place.y, 2.0f}, ms, 400, 400);
            EXPECT_EQ(s.x < 200, c.left) << "byte " << c.byte << " at " << ms << " ms: x " << s.x;
            EXPECT_EQ(s.y < 200, c.top) << "byte " << c.byte << " at " << ms << " ms: y " << s.y;
            EXPECT_GT(s.x, 0);
            EXPECT_LT(s.x, 400);
            EXPECT_GT(s.y, 0);
            EXPECT_LT(s.y, 400);
        }
    }
}

} // namespace
