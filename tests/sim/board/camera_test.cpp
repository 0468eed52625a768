// The camera and its projection: left-handed, circling once per 2π·1500 ms, with panel
// byte 0 always at the top left of the screen.
#include "board/camera.h"
#include "host/led_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <glm/geometric.hpp>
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

// The board fits any picture as it fits a square one of the picture's shorter side: the
// four corner LEDs lie inside it, and span the same share of that side.
TEST(camera, the_board_fits_the_shorter_side_of_any_picture) {
    struct size_case {
        int width, height;
    };
    const size_case sizes[] = {{400, 400}, {900, 700}, {1920, 1080}, {300, 700}, {390, 844}, {1000, 120}};
    const int corners[] = {0, 23, 552, 575};
    for (std::uint32_t ms = 0; ms < 9425; ms += 500) {
        // The corners' box in the square picture, as shares of its side.
        float square_across = 0, square_upwards = 0;
        for (const size_case& size : sizes) {
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (int byte : corners) {
                const board_place place = place_of(byte / 24, 23 - byte % 24);
                const screen_point s = project_to_screen({place.x, place.y, 2.0f}, ms, size.width, size.height);
                left = std::min(left, s.x);
                right = std::max(right, s.x);
                top = std::min(top, s.y);
                bottom = std::max(bottom, s.y);
            }
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " + std::to_string(ms));
            EXPECT_GT(left, 0);
            EXPECT_GT(top, 0);
            EXPECT_LT(right, static_cast<float>(size.width));
            EXPECT_LT(bottom, static_cast<float>(size.height));
            const float shorter = static_cast<float>(std::min(size.width, size.height));
            if (size.width == size.height) {
                square_across = (right - left) / shorter;
                square_upwards = (bottom - top) / shorter;
            } else if (size.width > size.height) {
                EXPECT_NEAR((bottom - top) / shorter, square_upwards, 1e-4f);
            } else {
                EXPECT_NEAR((right - left) / shorter, square_across, 1e-4f);
            }
        }
    }
}

// Where on the screen the LED showing panel byte `byte` is, from `eye`, in a square picture.
screen_point corner_from(int byte, const glm::vec3& eye) {
    const board_place place = place_of(byte / 24, 23 - byte % 24);
    return project_from_eye({place.x, place.y, 2.0f}, eye, 400, 400);
}

// How far the eye is from the LED showing panel byte `byte`.
float distance_to(int byte, const glm::vec3& eye) {
    const board_place place = place_of(byte / 24, 23 - byte % 24);
    return glm::length(glm::vec3(place.x, place.y, 2.0f) - eye);
}

TEST(camera, a_drag_takes_the_camera_from_where_the_orbit_had_it_and_holds_it) {
    for (std::uint32_t ms : {0u, 1234u, 5000u, 4'000'000'000u}) {
        SCOPED_TRACE(ms);
        const camera_hand held = camera_dragged(camera_hand{}, ms, 0, 0);
        EXPECT_TRUE(held.held);
        const glm::vec3 orbit = eye_position(ms);
        const glm::vec3 eye = eye_of(held, ms);
        EXPECT_NEAR(glm::length(eye - orbit), 0.0f, 1e-3f);
        // Held: time passes and the eye stays.
        EXPECT_EQ(eye_of(held, ms + 3000), eye);
        // Nothing done by hand is the orbit, exactly.
        EXPECT_EQ(eye_of(camera_hand{}, ms), orbit);
    }
}

// The board turns as if the pointer held it: the side it drags towards goes away, the other
// comes near; the panel's corners stay in their screen corners however far it turns.
TEST(camera, a_drag_turns_the_board_with_the_pointer_as_far_as_the_tilt_limit) {
    struct drag_case {
        const char* name;
        float right, down;
        int nearer, farther; // corner bytes
    };
    const drag_case cases[] = {
        {"right", 0.6f, 0, 0, 23},    // the left side comes near
        {"left", -0.6f, 0, 23, 0},
        {"down", 0, 0.6f, 0, 552},    // the top comes near
        {"up", 0, -0.6f, 552, 0},
        {"far right and down", 5.0f, 5.0f, 0, 575},
    };
    for (const drag_case& c : cases) {
        SCOPED_TRACE(c.name);
        // From straight above, where no side is nearer than another.
        camera_hand above = camera_dragged(camera_hand{}, 0, 0, 0);
        above.lean_x = above.lean_y = 0;
        const camera_hand turned = camera_dragged(above, 0, c.right, c.down);
        EXPECT_LE(std::hypot(turned.lean_x, turned.lean_y), camera_tilt_limit + 1e-6f);
        const glm::vec3 eye = eye_of(turned, 0);
        EXPECT_NEAR(glm::length(eye), glm::length(eye_position(0)), 1e-3f);
        EXPECT_LT(distance_to(c.nearer, eye), distance_to(c.farther, eye) - 10.0f);
        const screen_point top_left = corner_from(0, eye), top_right = corner_from(23, eye);
        const screen_point bottom_left = corner_from(552, eye), bottom_right = corner_from(575, eye);
        EXPECT_LT(top_left.x, top_right.x);
        EXPECT_LT(bottom_left.x, bottom_right.x);
        EXPECT_LT(top_left.y, bottom_left.y);
        EXPECT_LT(top_right.y, bottom_right.y);
    }
}

TEST(camera, the_wheel_moves_the_eye_nearer_or_farther_within_its_range) {
    struct zoom_case {
        float notches;
        float zoom;
    };
    const zoom_case cases[] = {{1, 0.9f}, {-1, 1 / 0.9f}, {100, camera_zoom_nearest}, {-100, camera_zoom_farthest}};
    for (const zoom_case& c : cases) {
        SCOPED_TRACE(c.notches);
        const camera_hand orbiting = camera_zoomed(camera_hand{}, c.notches);
        EXPECT_NEAR(orbiting.zoom, c.zoom, 1e-5f);
        EXPECT_FALSE(orbiting.held);
        // Circling on, at the new distance.
        EXPECT_NEAR(glm::length(eye_of(orbiting, 777) - eye_position(777) * c.zoom), 0.0f, 1e-3f);
        const camera_hand held = camera_zoomed(camera_dragged(camera_hand{}, 777, 0.3f, 0), c.notches);
        EXPECT_NEAR(glm::length(eye_of(held, 777)), glm::length(eye_position(777)) * c.zoom, 1e-3f);
    }
}

} // namespace
