#include "effects/fade.h"
#include "runtime/panel.h"

#include <gtest/gtest.h>

namespace show {
namespace {

// Level a full-bright LED shows after `ticks` fade steps, with the panel redrawn at 63
// before every render (the image player does that under the fade).
int level_after(int ticks, std::uint8_t drawn) {
    fade_start();
    for (int i = 0; i < ticks; ++i) fade_step();
    panel.fill(drawn);
    fade_render();
    return panel[0];
}

TEST(fade, levels_by_tick_including_saturation) {
    struct {
        int ticks;
        std::uint8_t drawn;
        int shown;
    } const cases[] = {
        {0, 63, 62}, {0, 1, 0}, {1, 63, 61}, {62, 63, 1}, {63, 63, 0}, {64, 63, 0}, {200, 63, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(level_after(c.ticks, c.drawn), c.shown) << "after " << c.ticks;
}

TEST(fade, saturates_instead_of_wrapping_to_bright) {
    // Tick 63 reaches 252; tick 64 must give 255 (black), not 0 (almost full bright).
    EXPECT_EQ(level_after(64, 63), 0);
    EXPECT_EQ(level_after(65, 63), 0);
}

TEST(fade, with_nothing_drawn_before_it_darkens_the_previous_frame_again) {
    fade_start();
    panel.fill(63);
    fade_render();
    fade_render();
    EXPECT_EQ(panel[100], 61); // 63 -> 62 -> 61: twice the darkening of one pass
    fade_stop();
}

} // namespace
} // namespace show
