// The board as drawn through a real OpenGL context without a window (Mesa's software
// renderer), read back at 8 bits per channel. Every picture drawn here is also written
// to the test build's pictures/ folder for a person to look at.
#include "board/camera.h"
#include "host/led_mesh.h"
#include "board/offscreen_gl.h"
#include "board/renderer_variants.h"
#include "host_io/png_file.h"

#include "effects/compositor.h"
#include "library/lifecycle.h"
#include "programme/text_scenes.h"
#include "runtime/panel.h"
#include "runtime/script.h"
#include "text/cp1250.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace glowgrid;

constexpr int side = 400;

class panel_renderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        ready = open_offscreen(side, side, why) && setup_scene(SHOW_RUN_DIR "/flare2.jpg", why);
        failure = why;
    }
    static void TearDownTestSuite() {
        release_scene();
        close_offscreen();
    }
    void SetUp() override { ASSERT_TRUE(ready) << failure; }

    // Draws one frame and keeps it as pictures/<name>.png.
    static rgb_image draw(const show::panel_frame& panel, std::uint32_t ms, bool swapped, bool flares,
                          const std::string& name) {
        const board_view view{panel, swapped ? 0.0f : 1.0f, swapped ? 1.0f : 0.0f, flares};
        draw_frame(view, ms, side, side);
        rgb_image image = read_offscreen();
        std::string why;
        EXPECT_TRUE(write_png((std::string(SIM_PICTURES) + "/" + name + ".png").c_str(), image, why)) << why;
        return image;
    }

    static inline bool ready = false;
    static inline std::string failure;
};

// Where a point of the LED showing panel byte `byte` is on the screen, at height z
// (2 is the top of its dome, 1 the middle of the body).
screen_point led_on_screen(int byte, std::uint32_t ms, float z = 2.0f) {
    const int r = byte / 24;
    const int k = 23 - byte % 24;
    const board_place place = place_of(r, k);
    return project_to_screen({place.x, place.y, z}, ms, side, side);
}

// Centre of the pixels whose red or blue channel exceeds `threshold`, and how many.
struct blob {
    double x = 0, y = 0;
    int count = 0;
};
blob bright_pixels(const rgb_image& image, int threshold) {
    blob b;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (std::max(p[0], p[2]) <= threshold) continue;
            b.x += x + 0.5;
            b.y += y + 0.5;
            ++b.count;
        }
    }
    if (b.count > 0) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

TEST_F(panel_renderer, corner_bytes_land_in_their_corners_at_every_angle) {
    struct corner_case {
        int byte;
        const char* name;
        bool left, top;
    };
    const corner_case corners[] = {
        {0, "top_left", true, true},
        {23, "top_right", false, true},
        {552, "bottom_left", true, false},
        {575, "bottom_right", false, false},
    };
    for (std::uint32_t ms : {0u, 2356u, 4712u, 7068u}) {
        for (const corner_case& c : corners) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ms) + " ms");
            show::panel_frame panel{};
            panel[static_cast<std::size_t>(c.byte)] = 63;
            const rgb_image image = draw(panel, ms, false, false, std::string("corner_") + c.name + "_" +
                                                                       std::to_string(ms));
            // Dark LEDs show at 64 red; only the lit one passes 200.
            const blob lit = bright_pixels(image, 200);
            ASSERT_GT(lit.count, 12);
            EXPECT_EQ(lit.x < side / 2, c.left) << lit.x;
            EXPECT_EQ(lit.y < side / 2, c.top) << lit.y;
            const screen_point expected = led_on_screen(c.byte, ms, 1.0f);
            EXPECT_NEAR(lit.x, expected.x, 2.0);
            EXPECT_NEAR(lit.y, expected.y, 2.0);
        }
    }
}

TEST_F(panel_renderer, leds_show_their_level_in_red_or_after_a_swap_in_blue) {
    struct colour_case {
        std::uint8_t v;
        bool swapped;
        int red, blue; // 8-bit channel at the LED's centre: level · 255
    };
    const colour_case cases[] = {
        {0, false, 64, 0},  {47, false, 204, 0}, {48, false, 207, 0}, {63, false, 252, 0},
        {0, true, 0, 64},   {63, true, 0, 252},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + (c.swapped ? " swapped" : ""));
        show::panel_frame panel;
        panel.fill(c.v);
        const rgb_image image = draw(panel, 1234, c.swapped, false,
                                     "level_" + std::to_string(c.v) + (c.swapped ? "_blue" : "_red"));
        for (int byte : {0, 299, 575}) {
            const screen_point s = led_on_screen(byte, 1234);
            const std::uint8_t* p = image.at(static_cast<int>(s.x), static_cast<int>(s.y));
            EXPECT_NEAR(p[0], c.red, 1) << "byte " << byte;
            EXPECT_EQ(p[1], 0) << "byte " << byte;
            EXPECT_NEAR(p[2], c.blue, 1) << "byte " << byte;
        }
        // The space between LEDs stays black.
        const std::uint8_t* corner = image.at(2, 2);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    }
}

TEST_F(panel_renderer, glow_surrounds_only_leds_of_level_48_and_up_while_flares_are_on) {
    // One LED in the middle of an otherwise dark board. The glow is what the flare pass
    // adds to the picture drawn with flares off.
    constexpr int byte = 24 * 12 + 12;
    struct glow_case {
        std::uint8_t v;
        bool flares;
        bool swapped;
        const char* name;
        bool glows;
    };
    const glow_case cases[] = {
        {63, true, false, "glow_63", true},
        {63, true, true, "glow_63_blue", true},
        {63, false, false, "glow_63_flares_off", false},
        {48, true, false, "glow_48", false},
        {47, true, false, "glow_47", false},
    };
    for (const glow_case& c : cases) {
        SCOPED_TRACE(c.name);
        show::panel_frame panel{};
        panel[byte] = c.v;
        const rgb_image image = draw(panel, 600, c.swapped, c.flares, c.name);
        const rgb_image plain = draw(panel, 600, c.swapped, false, std::string(c.name) + "_plain");
        // Strongest glow added at each distance from the LED, one pixel wide rings.
        const screen_point centre = led_on_screen(byte, 600, 1.0f);
        std::array<int, 14> added{};
        int added_green = 0, added_other = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const std::uint8_t* on = image.at(x, y);
                const std::uint8_t* off = plain.at(x, y);
                const int own = c.swapped ? 2 : 0;
                const int d = static_cast<int>(std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y));
                const int gain = on[own] - off[own];
                ASSERT_GE(gain, 0);
                if (d < static_cast<int>(added.size())) added[static_cast<std::size_t>(d)] = std::max(added[static_cast<std::size_t>(d)], gain);
                else if (gain > 0) ++added_other;
                added_green += on[1] - off[1];
                added_other += on[2 - own] - off[2 - own];
            }
        }
        EXPECT_EQ(added_green, 0);
        EXPECT_EQ(added_other, 0) << "glow in the other colour or far from the LED";
        if (!c.glows) {
            EXPECT_EQ(*std::max_element(added.begin(), added.end()), 0);
            continue;
        }
        // A soft round glow: strong just beside the LED body, fading steadily, gone before
        // the neighbouring LEDs 14 pixels away (the sprite is about 17 pixels across).
        EXPECT_GT(added[4], 100);
        for (std::size_t d = 3; d + 1 < added.size(); ++d) EXPECT_LE(added[d + 1], added[d]) << d;
        EXPECT_GT(added[6], 30);
        EXPECT_EQ(added[10], 0);
    }
}

// In a picture taller than wide the board fits the width, as in a square picture of that
// side, and the glow keeps its size beside the LEDs: the sprites follow the projection,
// not the viewport's height.
TEST_F(panel_renderer, a_tall_picture_shows_the_board_and_its_glow_as_a_square_of_its_width) {
    constexpr int byte = 24 * 12 + 12;
    show::panel_frame panel{};
    panel[byte] = 63;
    // How far from the LED's middle the glow reaches, in a viewport of width × height at
    // the bottom left of the frame (the top left of the picture read back from a tall one).
    auto glow_reach = [&](int width, int height) {
        auto picture = [&](bool flares) {
            draw_frame({panel, 1.0f, 0.0f, flares}, 600, width, height);
            return read_offscreen();
        };
        const rgb_image on = picture(true);
        const rgb_image off = picture(false);
        std::string why;
        write_png((std::string(SIM_PICTURES) + "/glow_in_" + std::to_string(width) + "x" + std::to_string(height) +
                   ".png").c_str(), on, why);
        const screen_point centre = project_to_screen({place_of(12, 11).x, place_of(12, 11).y, 1.0f}, 600, width, height);
        const int top = side - height; // the viewport's first row in the picture
        double reach = 0;
        for (int y = top; y < side; ++y) {
            for (int x = 0; x < width; ++x) {
                if (on.at(x, y)[0] == off.at(x, y)[0]) continue;
                reach = std::max(reach, std::hypot(x + 0.5 - centre.x, y - top + 0.5 - centre.y));
            }
        }
        return reach;
    };
    const double square = glow_reach(200, 200);
    EXPECT_GT(square, 3.0);
    EXPECT_NEAR(glow_reach(200, 400), square, 1.0);
    // A wide picture shows the board as a square of its height, and so its glow.
    EXPECT_NEAR(glow_reach(400, 200), square, 1.0);
}

// The panel of a text in each of the show's three looks (outline halo, plain, glowing
// edges), as the text segment draws it at the tick its letters are nearest the middle.
std::array<show::panel_frame, 3> text_looks() {
    static constexpr auto& text = show::cp1250<"  Hi!  ">;
    static std::size_t look = 0;
    static bool finished = false;
    std::array<show::panel_frame, 3> panels{};
    show::initialize();
    for (look = 0; look < panels.size(); ++look) {
        // Once to find the tick, once to stop there.
        long best_tick = 0;
        double best_off_centre = 1e9;
        for (const bool searching : {true, false}) {
            finished = false;
            show::script_restart([] {
                show::text_segment(text.data(), look);
                finished = true;
            });
            for (long tick = 1; !finished && (searching || tick <= best_tick); ++tick) {
                show::step();
                show::render();
                if (!searching) continue;
                double columns = 0;
                int lit = 0;
                for (std::size_t i = 0; i < show::panel.size(); ++i) {
                    if (show::panel[i] < 48) continue;
                    columns += static_cast<double>(i % 24);
                    ++lit;
                }
                if (lit > 0 && std::abs(columns / lit - 11.5) < best_off_centre) {
                    best_off_centre = std::abs(columns / lit - 11.5);
                    best_tick = tick;
                }
            }
            if (!searching) panels[look] = show::panel;
            while (!finished) show::step();
        }
    }
    show::destroy();
    return panels;
}

// Pictures side by side, 8 grey pixels between them.
rgb_image side_by_side(const std::vector<rgb_image>& pictures) {
    rgb_image row;
    row.height = pictures.front().height;
    row.width = static_cast<int>(pictures.size()) * (pictures.front().width + 8) - 8;
    row.pixels.assign(static_cast<std::size_t>(row.width * row.height * 3), 40);
    for (std::size_t n = 0; n < pictures.size(); ++n)
        for (int y = 0; y < row.height; ++y)
            std::copy_n(pictures[n].at(0, y), pictures[n].width * 3,
                        &row.pixels[(static_cast<std::size_t>(y * row.width) + n * static_cast<std::size_t>(pictures[n].width + 8)) * 3]);
    return row;
}

// The texts' halo and edges lie at dim levels the board shows faintly; the display curve
// shows them brighter, and leaves dark and full LEDs as they are. The pictures of the
// three looks, as shown and with the curve, are the ones in docs/.
TEST_F(panel_renderer, the_display_curve_brings_out_the_dim_levels_of_the_text_looks) {
    const auto looks = text_looks();
    std::vector<rgb_image> shown, curved;
    int dim_leds = 0;
    for (const show::panel_frame& panel : looks) {
        for (const bool curve : {false, true}) {
            draw_frame({panel, 1.0f, 0.0f, true, curve}, 0, side, side);
            (curve ? curved : shown).push_back(read_offscreen());
        }
        const rgb_image& plain = shown.back();
        const rgb_image& lifted = curved.back();
        for (int byte = 0; byte < 576; ++byte) {
            const std::uint8_t v = panel[static_cast<std::size_t>(byte)];
            // The top of the dome, where the glow of a neighbour does not reach.
            const screen_point s = led_on_screen(byte, 0);
            const int before = plain.at(static_cast<int>(s.x), static_cast<int>(s.y))[0];
            const int after = lifted.at(static_cast<int>(s.x), static_cast<int>(s.y))[0];
            if (v == 0 || v == 63) {
                EXPECT_EQ(after, before) << "byte " << byte << " at level " << static_cast<int>(v);
            } else if (v <= 20) {
                // 64 for a dark LED: 7 shows at 85 without the curve, 127 with it.
                EXPECT_GE(after - 64, (before - 64) * 3 / 2) << "byte " << byte << " at level " << static_cast<int>(v);
                ++dim_leds;
            }
        }
    }
    EXPECT_GT(dim_leds, 50);
    std::string why;
    EXPECT_TRUE(write_png(SIM_PICTURES "/text_looks.png", side_by_side(shown), why)) << why;
    EXPECT_TRUE(write_png(SIM_PICTURES "/text_looks_curve.png", side_by_side(curved), why)) << why;
}

TEST_F(panel_renderer, instanced_and_one_draw_per_led_give_the_same_picture) {
    show::panel_frame panel;
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((i * 7) % 64);
    const board_view view{panel, 1.0f, 0.0f, true};
    draw_frame_variant(view, eye_position(3000), side, side, led_pass::instanced, led_triangles::trimmed);
    const rgb_image instanced = read_offscreen();
    draw_frame_variant(view, eye_position(3000), side, side, led_pass::one_draw_per_led, led_triangles::trimmed);
    const rgb_image separate = read_offscreen();
    std::string why;
    write_png(SIM_PICTURES "/mixed_levels.png", instanced, why);
    EXPECT_EQ(instanced.pixels, separate.pixels);
}

// The trimmed triangle list covers the pixels the full mesh covers, each LED being one
// flat colour. The one place they may part is a pixel centre lying within a thousandth
// of a pixel of a cylinder's outline: there the full mesh's edge bends by a sub-pixel
// step through the snapped corners of rings 1..3, the trimmed edge runs straight from
// ring 0 to ring 4, and the pixel falls to one side in one picture and to the other in
// the other. So a pixel may differ only alone, at an LED's outline, taking the colour
// of a neighbour, and only a few in a frame; the glow, added on top, moves none.
TEST_F(panel_renderer, trimmed_triangles_give_the_full_mesh_picture) {
    struct pattern {
        const char* name;
        std::uint8_t (*level)(std::size_t byte);
    };
    const pattern patterns[] = {
        {"mixed", [](std::size_t i) { return static_cast<std::uint8_t>((i * 7) % 64); }},
        {"checker", [](std::size_t i) { return static_cast<std::uint8_t>(((i / 24 + i % 24) % 2) * 63); }},
        {"all_lit", [](std::size_t) { return std::uint8_t{63}; }},
        {"dark", [](std::size_t) { return std::uint8_t{0}; }},
    };
    auto same = [](const std::uint8_t* a, const std::uint8_t* b) { return std::equal(a, a + 3, b); };
    int differing_in_all = 0;
    for (const pattern& p : patterns) {
        show::panel_frame panel;
        for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = p.level(i);
        for (std::uint32_t ms : {0u, 600u, 1234u, 2356u, 3000u, 4712u, 5555u, 7068u, 8901u}) {
            for (bool swapped : {false, true}) {
                std::vector<std::pair<int, int>> without_glow; // where the LEDs alone differ
                for (bool flares : {false, true}) {
                    const std::string name = std::string(p.name) + " at " + std::to_string(ms) + " ms" +
                                             (swapped ? " swapped" : "") + (flares ? " with flares" : "");
                    SCOPED_TRACE(name);
                    const board_view view{panel, swapped ? 0.0f : 1.0f, swapped ? 1.0f : 0.0f, flares};
                    draw_frame_variant(view, eye_position(ms), side, side, led_pass::instanced, led_triangles::full_mesh);
                    const rgb_image full = read_offscreen();
                    draw_frame_variant(view, eye_position(ms), side, side, led_pass::instanced, led_triangles::trimmed);
                    const rgb_image trimmed = read_offscreen();
                    // The board is really there: a good part of the frame is LED.
                    ASSERT_GT(bright_pixels(full, 0).count, side * side / 10);
                    std::vector<std::pair<int, int>> differing;
                    for (int y = 1; y + 1 < side; ++y) {
                        for (int x = 1; x + 1 < side; ++x) {
                            if (same(full.at(x, y), trimmed.at(x, y))) continue;
                            differing.emplace_back(x, y);
                            if (flares) continue;
                            bool alone = true, neighbour_colour = false;
                            for (int dy = -1; dy <= 1; ++dy) {
                                for (int dx = -1; dx <= 1; ++dx) {
                                    if (dx == 0 && dy == 0) continue;
                                    const std::uint8_t* beside = full.at(x + dx, y + dy);
                                    alone = alone && same(beside, trimmed.at(x + dx, y + dy));
                                    neighbour_colour = neighbour_colour || same(beside, trimmed.at(x, y));
                                }
                            }
                            EXPECT_TRUE(alone) << "at (" << x << ", " << y << ")";
                            EXPECT_TRUE(neighbour_colour) << "at (" << x << ", " << y << ")";
                        }
                    }
                    // The outermost rows and columns show no LED at any angle.
                    for (int n = 0; n < side; ++n) {
                        for (const auto& [x, y] : {std::pair{n, 0}, {n, side - 1}, {0, n}, {side - 1, n}})
                            EXPECT_TRUE(same(full.at(x, y), trimmed.at(x, y))) << "at (" << x << ", " << y << ")";
                    }
                    EXPECT_LE(differing.size(), 3u);
                    if (flares) {
                        EXPECT_EQ(differing, without_glow);
                    }
                    without_glow = differing;
                    differing_in_all += static_cast<int>(differing.size());
                }
            }
        }
    }
    // Mostly the pictures are equal to the last bit: under one pixel in a frame on average.
    EXPECT_LT(differing_in_all, 4 * 9 * 4);
}

} // namespace
