/*
 * Checks how a text surface of 48 x 24 is drawn on the 24 x 24 panel, which shows surface columns
 * 12 to 35. Style 0 puts a halo round the text, style 1 leaves the background dark and style 2
 * lays a gradient behind it. Most tests send hand-made surfaces through start, compose and stop,
 * and compare the shared panel with levels worked out here. The last one takes its surface from
 * the running scroller and also watches the heap.
 */
#include "effects/compositor.h"

#include "runtime/panel.h"
#include "runtime/platform.h"
#include "text/scroller.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace show {
namespace {

using surface_image = std::vector<std::uint8_t>; // 48 x 24

surface_image surface_with(std::initializer_list<std::pair<int, int>> lit) { // (row, column)
    surface_image s(48 * 24, 0);
    for (const auto& [row, col] : lit) s[std::size_t(row * 48 + col)] = 63;
    return s;
}

class compositor : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has left a test early. After a test that went through, it is a
    // second stop in a row, which must do no harm.
    void TearDown() override { compositor_stop(); }

    static void compose(std::size_t style, const surface_image& surface) {
        // 0xAA is 170, above every level expected here (63 at most), so a byte left unwritten
        // cannot pass for a right one.
        panel.fill(0xAA); // every byte must be written
        compositor_start(compositor_styles[style]);
        compositor_compose(surface);
        compositor_stop();
    }
};

constexpr std::uint8_t gradient[24] = {31, 24, 16, 8, 4, 2, 0, 0, 0, 0,  0,  0,
                                       0,  0,  0,  0, 0, 0, 2, 4, 8, 16, 24, 31};

TEST_F(compositor, plain_and_gradient_show_the_middle_columns_over_their_background) {
    // Columns 12 and 35 are the window's edges and land on panel columns 0 and 23; 11 and 36 lie
    // just outside and must not show.
    const surface_image text = surface_with({{0, 12}, {23, 35}, {7, 20}, {14, 11}, {14, 36}});
    const struct {
        std::size_t style;
        const surface_image surface;
        bool gradient_background;
    } table[] = {
        {1, surface_with({}), false},
        {2, surface_with({}), true},
        {1, text, false},
        {2, text, true},
    };
    for (const auto& row : table) {
        compose(row.style, row.surface);
        for (int r = 0; r < 24; ++r)
            for (int x = 0; x < 24; ++x) {
                const std::uint8_t lit = row.surface[std::size_t(r * 48 + x + 12)];
                const std::uint8_t expected = lit != 0 ? 63 : row.gradient_background ? gradient[r] : 0;
                ASSERT_EQ(panel[std::size_t(r * 24 + x)], expected)
                    << "style " << row.style << " at " << r << "," << x;
            }
    }
}

// The halo of a surface: text 63, one or two steps (left, right, up, down) away 7,
// exactly three steps away 15. Steps never leave the surface, so nothing grows past
// its top and bottom rows or wraps round its side edges.
std::uint8_t expected_halo(const surface_image& surface, int r, int c) {
    // 99 stands for no text: the largest distance on the surface is 23 + 47 = 70.
    int nearest = 99;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
            if (surface[std::size_t(y * 48 + x)] != 0)
                nearest = std::min(nearest, std::abs(y - r) + std::abs(x - c));
    if (nearest == 0) return 63;
    if (nearest <= 2) return 7;
    if (nearest == 3) return 15;
    return 0;
}

TEST_F(compositor, outline_halo_grows_diamonds_round_the_text) {
    // Text outside the window still counts. A pixel in column 9 is three steps from column 12 and
    // lights one panel pixel at 15; from column 8 nothing reaches the window.
    const struct {
        const char* what;
        surface_image surface;
    } table[] = {
        {"a single pixel", surface_with({{12, 20}})},
        {"text in the top row", surface_with({{0, 18}, {0, 19}})},
        {"text in the bottom row", surface_with({{23, 25}})},
        {"three columns left of the window", surface_with({{10, 9}})},
        {"four columns left of the window", surface_with({{10, 8}})},
        {"three columns right of the window", surface_with({{5, 38}})},
        {"at the surface's side edges", surface_with({{6, 0}, {6, 47}, {17, 47}})},
        {"overlapping shapes", surface_with({{8, 14}, {8, 15}, {9, 15}, {12, 17}, {20, 30}, {21, 33}})},
    };
    for (const auto& row : table) {
        compose(0, row.surface);
        for (int r = 0; r < 24; ++r)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(panel[std::size_t(r * 24 + x)], expected_halo(row.surface, r, x + 12))
                    << row.what << " at " << r << "," << x;
    }
}

// One step away lie 4 pixels and two steps away 8, together the 12 dim ones; three steps away lie
// 12. With the centre that makes 25, and surface column 24 is panel column 12, far enough in for
// nothing to be cut off.
TEST_F(compositor, a_single_pixel_gives_12_dim_and_12_bright_halo_pixels) {
    compose(0, surface_with({{12, 24}}));
    EXPECT_EQ(panel[12 * 24 + 12], 63);
    EXPECT_EQ(std::count(panel.begin(), panel.end(), 63), 1);
    EXPECT_EQ(std::count(panel.begin(), panel.end(), 7), 12);
    EXPECT_EQ(std::count(panel.begin(), panel.end(), 15), 12);
    EXPECT_EQ(std::count(panel.begin(), panel.end(), 0), panel_bytes - 25);
}

TEST_F(compositor, render_composes_the_scroller_surface_and_stop_releases_the_images) {
    text_init();
    scroll_text = "Hello";
    scroller_start();
    for (int i = 0; i < 30; ++i) scroller_step();
    // Taken after the scroller has started, so the one extra block below belongs to the compositor
    // alone.
    const heap_usage before = heap_in_use();
    compositor_start(compositor_styles[1]);
    EXPECT_EQ(heap_in_use().blocks, before.blocks + 1);
    // The scroller has to draw its surface first, since compositor_render reads it.
    scroller_render();
    compositor_render();
    const auto surface = scroll_surface();
    int lit = 0;
    for (int r = 0; r < 24; ++r)
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(panel[std::size_t(r * 24 + x)], surface[std::size_t(r * 48 + x + 12)]);
            lit += panel[std::size_t(r * 24 + x)] != 0;
        }
    // Two dark images would also pass the comparison above; this makes sure that text was in the
    // window.
    EXPECT_GT(lit, 20);
    compositor_stop();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
    scroller_stop();
    scroll_text = "";
    text_shutdown();
}

} // namespace
} // namespace show
