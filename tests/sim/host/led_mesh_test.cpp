// The LED body mesh, the board layout and the colour rules, checked without a GPU.
#include "board/camera.h"
#include "host/led_mesh.h"

#include <gtest/gtest.h>

#include <set>

#include <glm/geometric.hpp>

namespace {

using namespace glowgrid;

struct ring_case {
    int ring;
    float z;
    float radius;
    float normal_z;
};

// The ring table: cylinder rings 0..4, dome rings 5..11 closing at the tip.
constexpr ring_case rings[] = {
    {0, 0.0f, 0.7f, 0.0f},           {1, 0.181818f, 0.7f, 0.0f},       {2, 0.363636f, 0.7f, 0.0f},
    {3, 0.545455f, 0.7f, 0.0f},      {4, 0.727273f, 0.7f, 0.0f},       {5, 0.909091f, 0.697101f, -0.090909f},
    {6, 1.090909f, 0.697101f, 0.090909f}, {7, 1.272727f, 0.673464f, 0.272727f}, {8, 1.454545f, 0.623506f, 0.454545f},
    {9, 1.636364f, 0.539972f, 0.636364f}, {10, 1.818182f, 0.402472f, 0.818182f}, {11, 2.0f, 0.0f, 1.0f},
};
static_assert(std::size(rings) == ring_count);

TEST(led_mesh, rings_follow_the_table) {
    const auto vertices = build_led_vertices();
    for (const ring_case& c : rings) {
        SCOPED_TRACE(c.ring);
        const led_ring ring = ring_of(c.ring);
        EXPECT_NEAR(ring.z, c.z, 1e-5f);
        EXPECT_NEAR(ring.radius, c.radius, 1e-5f);
        EXPECT_NEAR(ring.normal_z, c.normal_z, 1e-5f);
        // Vertex 0 of each ring on the +y side, vertex 3 on the +x side.
        const mesh_vertex& v0 = vertices[static_cast<std::size_t>(12 * c.ring)];
        const mesh_vertex& v3 = vertices[static_cast<std::size_t>(12 * c.ring + 3)];
        EXPECT_NEAR(v0.x, 0.0f, 1e-6f);
        EXPECT_NEAR(v0.y, c.radius, 1e-5f);
        EXPECT_NEAR(v3.x, c.radius, 1e-5f);
        EXPECT_NEAR(v3.y, 0.0f, 1e-5f);
        for (int j = 0; j < ring_size; ++j) {
            const mesh_vertex& v = vertices[static_cast<std::size_t>(12 * c.ring + j)];
            EXPECT_NEAR(v.z, c.z, 1e-5f);
            EXPECT_NEAR(std::hypot(v.x, v.y), c.radius, 1e-5f);
            // The normal repeats the position's x and y and is not normalised.
            EXPECT_EQ(v.nx, v.x);
            EXPECT_EQ(v.ny, v.y);
            EXPECT_NEAR(v.nz, c.normal_z, 1e-5f);
        }
    }
}

TEST(led_mesh, ring_eleven_closes_the_dome_at_the_tip) {
    const auto vertices = build_led_vertices();
    for (int j = 0; j < ring_size; ++j) {
        const mesh_vertex& v = vertices[static_cast<std::size_t>(132 + j)];
        EXPECT_NEAR(v.x, 0.0f, 1e-6f);
        EXPECT_NEAR(v.y, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(v.z, 2.0f);
        EXPECT_NEAR(v.nx, 0.0f, 1e-6f);
        EXPECT_NEAR(v.ny, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(v.nz, 1.0f);
    }
}

TEST(led_mesh, indices_make_264_triangles_over_the_144_vertices) {
    const auto indices = build_led_indices();
    static_assert(std::tuple_size_v<decltype(indices)> == 792);
    std::set<int> used;
    for (std::uint16_t i : indices) {
        ASSERT_LT(i, 144);
        used.insert(i);
    }
    EXPECT_EQ(used.size(), 144u);
    // The first ring pair, angle step 0 and the wrap from j = 11 back to 0.
    const std::uint16_t first[] = {0, 12, 1, 1, 12, 13};
    const std::uint16_t wrap[] = {11, 23, 0, 0, 23, 12};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(indices[static_cast<std::size_t>(n)], first[n]);
        EXPECT_EQ(indices[static_cast<std::size_t>(66 + n)], wrap[n]);
    }
}

TEST(led_mesh, the_trimmed_list_draws_180_triangles_with_area_over_the_same_surface) {
    const auto vertices = build_led_vertices();
    const auto full = build_led_indices();
    const auto trimmed = build_led_draw_indices();
    static_assert(std::tuple_size_v<decltype(trimmed)> == 540);
    auto corner = [&](std::uint16_t i) {
        const mesh_vertex& v = vertices[i];
        return glm::vec3{v.x, v.y, v.z};
    };
    // Twice the area of triangle t of a list, and its (unnormalised) normal.
    auto normal = [&](const auto& list, std::size_t t) {
        const glm::vec3 a = corner(list[t]), b = corner(list[t + 1]), c = corner(list[t + 2]);
        return glm::cross(b - a, c - a);
    };
    std::set<int> used;
    double trimmed_area = 0;
    for (std::size_t t = 0; t < trimmed.size(); t += 3) {
        for (std::size_t n = 0; n < 3; ++n) {
            ASSERT_LT(trimmed[t + n], 144);
            used.insert(trimmed[t + n]);
        }
        const float area = glm::length(normal(trimmed, t));
        EXPECT_GT(area, 1e-3f) << "triangle " << t / 3;
        trimmed_area += area;
    }
    double full_area = 0;
    for (std::size_t t = 0; t < full.size(); t += 3) full_area += glm::length(normal(full, t));
    EXPECT_NEAR(trimmed_area, full_area, 1e-4 * full_area);
    // Rings 1..3 lie inside the cylinder's sides and are no longer needed.
    EXPECT_EQ(used.size(), 144u - 36u);
    for (int i = 12; i < 48; ++i) EXPECT_EQ(used.count(i), 0u) << i;
    // Each cylinder side is one quad over the two triangles' corners at rings 0 and 4,
    // facing the same way as the four it replaces.
    for (std::size_t side_start = 0; side_start < 72; side_start += 6) {
        SCOPED_TRACE(side_start / 6);
        const glm::vec3 quad = glm::normalize(normal(trimmed, side_start));
        EXPECT_GT(glm::dot(quad, glm::normalize(normal(trimmed, side_start + 3))), 0.99999f);
        for (std::size_t band = 0; band < 4; ++band) {
            for (std::size_t half = 0; half < 2; ++half) {
                const std::size_t t = band * 72 + side_start + half * 3;
                EXPECT_GT(glm::dot(quad, glm::normalize(normal(full, t))), 0.99999f) << "band " << band;
            }
        }
    }
    // Above the cylinder the triangles are the full mesh's in its order, less the tip's
    // twelve with no area.
    std::size_t n = 72;
    for (std::size_t t = 4 * 72; t < full.size(); t += 3) {
        if (glm::length(normal(full, t)) < 1e-6f) continue;
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(trimmed[n + c], full[t + c]) << "triangle " << t / 3;
        n += 3;
    }
    EXPECT_EQ(n, trimmed.size());
}

// Every triangle facing the camera runs clockwise on the screen (y down), at any angle,
// so culling counter-clockwise ones keeps the outer surface: for the mesh as built and
// for the trimmed list drawn.
template <std::size_t count>
void expect_clockwise_from_outside(const std::array<std::uint16_t, count>& indices, int least_facing) {
    const auto vertices = build_led_vertices();
    for (std::uint32_t ms : {0u, 1000u, 2356u, 4712u, 7068u, 9000u}) {
        const glm::vec3 eye = eye_position(ms);
        int facing = 0;
        for (int r : {0, 12, 23}) {
            for (int k : {0, 12, 23}) {
                const board_place place = place_of(r, k);
                for (std::size_t t = 0; t < indices.size(); t += 3) {
                    glm::vec3 p[3];
                    for (int n = 0; n < 3; ++n) {
                        const mesh_vertex& v = vertices[indices[t + static_cast<std::size_t>(n)]];
                        p[n] = {v.x + place.x, v.y + place.y, v.z};
                    }
                    const glm::vec3 outward = glm::cross(p[1] - p[0], p[2] - p[0]);
                    if (glm::length(outward) < 1e-6f) continue; // collapsed at the tip
                    // The outward side is the one pointing away from the body's axis.
                    const glm::vec3 centre = (p[0] + p[1] + p[2]) / 3.0f;
                    const glm::vec3 axis_point{place.x, place.y, std::min(centre.z, 1.0f)};
                    ASSERT_GT(glm::dot(outward, centre - axis_point), 0.0f) << "triangle " << t / 3;
                    if (glm::dot(outward, eye - centre) <= 0.0f) continue;
                    ++facing;
                    screen_point s[3];
                    for (int n = 0; n < 3; ++n) s[n] = project_to_screen(p[n], ms, 400, 400);
                    const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
                    ASSERT_GT(area, 0.0f) << "triangle " << t / 3 << " at " << ms << " ms";
                }
            }
        }
        EXPECT_GT(facing, least_facing);
    }
}

TEST(led_mesh, triangles_facing_the_camera_run_clockwise_on_the_screen) {
    expect_clockwise_from_outside(build_led_indices(), 9 * 100);
}

TEST(led_mesh, trimmed_triangles_facing_the_camera_run_clockwise_on_the_screen) {
    // Over a third of each body faces the camera, as with the full mesh.
    expect_clockwise_from_outside(build_led_draw_indices(), 9 * 68);
}

TEST(led_mesh, grid_place_shows_the_panel_byte_read_from_the_end_of_the_row) {
    struct place_case {
        int r, k;
        int byte;
        float x, y;
    };
    const place_case cases[] = {
        {0, 23, 0, -36.0f, 33.0f},   // byte 0: top left of the panel
        {0, 0, 23, -36.0f, -36.0f},  // byte 23: top right
        {23, 23, 552, 33.0f, 33.0f}, // byte 552: bottom left
        {23, 0, 575, 33.0f, -36.0f}, // byte 575: bottom right
        {12, 12, 299, 0.0f, 0.0f},
    };
    for (const place_case& c : cases) {
        EXPECT_EQ(panel_byte_at(c.r, c.k), c.byte);
        const board_place p = place_of(c.r, c.k);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(led_mesh, colour_rules_for_the_levels_that_matter) {
    struct colour_case {
        std::uint8_t v;
        float red_factor, blue_factor;
        float red, blue;
        std::uint32_t flare;
    };
    const colour_case cases[] = {
        {0, 1, 0, 0.25f, 0.0f, 0},
        {47, 1, 0, 0.80078125f, 0.0f, 0},
        {48, 1, 0, 0.8125f, 0.0f, 0},
        {49, 1, 0, 0.82421875f, 0.0f, 0x00100000},
        {63, 1, 0, 0.98828125f, 0.0f, 0x00F00000},
        // After one swap of the factors.
        {0, 0, 1, 0.0f, 0.25f, 0},
        {63, 0, 1, 0.0f, 0.98828125f, 0x000000F0},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.v));
        EXPECT_EQ(led_level(c.v), 0.25f + c.v * 3.0f / 256.0f);
        const led_colour colour = led_colour_of(c.v, c.red_factor, c.blue_factor);
        EXPECT_EQ(colour.red, c.red);
        EXPECT_EQ(colour.green, 0.0f);
        EXPECT_EQ(colour.blue, c.blue);
        EXPECT_EQ(flare_colour_of(c.v, c.red_factor, c.blue_factor), c.flare);
    }
}

// The display curve lifts the dim levels and keeps both ends: a dark LED and a full one
// look as they do without it, so only what lies between changes.
TEST(led_mesh, the_display_curve_lifts_the_dim_levels_and_keeps_dark_and_full) {
    struct curve_case {
        std::uint8_t v;
        float level;
    };
    const curve_case cases[] = {
        {0, 0.25f},
        {7, 0.49609375f}, // a halo's dim ring: 0.33 without the curve
        {15, 0.6102444f}, // its bright ring: 0.43
        {32, 0.7761706f}, // the snake's body
        {63, 0.98828125f},
    };
    for (const curve_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.v));
        EXPECT_NEAR(led_level_on_screen(c.v), c.level, 1e-6f);
        const led_colour red = led_colour_on_screen(c.v, 1, 0);
        const led_colour blue = led_colour_on_screen(c.v, 0, 1);
        EXPECT_EQ(red.red, led_level_on_screen(c.v));
        EXPECT_EQ(red.blue, 0.0f);
        EXPECT_EQ(blue.blue, led_level_on_screen(c.v));
        EXPECT_EQ(blue.red, 0.0f);
    }
    // Between the ends every level shows brighter than without the curve, and in order.
    for (int v = 1; v < 63; ++v) {
        const auto level = static_cast<std::uint8_t>(v);
        EXPECT_GT(led_level_on_screen(level), led_level(level)) << v;
        EXPECT_GT(led_level_on_screen(level), led_level_on_screen(static_cast<std::uint8_t>(v - 1))) << v;
    }
}

} // namespace
