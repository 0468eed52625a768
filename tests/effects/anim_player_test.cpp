// The image-animation player on hand-made archives: frames in order and looping, and
// starts that find nothing it can play, which must leave the panel alone.
#include "effects/anim_player.h"

#include "archive/archive_fixture.h"
#include "runtime/panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace show {
namespace {

using namespace show::test;

// Frame f of every image here has all its LEDs at level 10 + f.
bytes frames_of(std::uint32_t count) {
    bytes data;
    for (std::uint32_t q = 0; q < panel_bytes; ++q)
        for (std::uint32_t f = 0; f < count; ++f) data.push_back(static_cast<std::uint8_t>(10 + f)); // pixel-major
    return data;
}

// "one" (1 frame) and "three" (3 frames) of 24 x 24, "small" (2 x 2) and "cut" (header
// too short) in one archive.
void load_images() {
    const bytes one = frames_of(1), three = frames_of(3);
    const auto three_at = static_cast<std::uint32_t>(one.size());
    const auto small_at = static_cast<std::uint32_t>(one.size() + three.size());
    const bytes directory = concat({image_record("one", 1, 24, 24, 0), image_record("three", 3, 24, 24, three_at),
                                    image_record("small", 2, 2, 2, small_at), record(record_image, "cut", bytes(9))});
    error_lines quiet;
    load_and_prepare(archive_file(directory, concat({one, three, bytes(8, 50)})));
}

TEST(anim_player, plays_every_frame_once_per_loop_from_frame_0) {
    load_images();
    struct {
        const char* path;
        std::vector<int> shown; // the level of the panel after the start and each of 6 steps
    } const cases[] = {
        {"one", {10, 10, 10, 10, 10, 10, 10}},
        {"three", {10, 11, 12, 10, 11, 12, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        anim_path = c.path;
        anim_start();
        ASSERT_FALSE(anim_missing);
        EXPECT_EQ(anim_frame, 0u);
        std::vector<int> shown;
        for (int tick = 0; tick <= 6; ++tick) {
            if (tick > 0) anim_step();
            anim_render();
            shown.push_back(panel[0]);
            EXPECT_EQ(panel[panel_bytes - 1], panel[0]);
        }
        EXPECT_EQ(shown, c.shown);
        anim_stop();
    }
    release_images();
    archive_release();
}

TEST(anim_player, a_start_that_finds_nothing_to_play_leaves_the_panel_alone) {
    load_images();
    anim_path = "three";
    anim_start();
    anim_step();
    const std::uint8_t* const playing = anim_image;
    for (const char* path : {"missing", "small", "cut", "three\\deeper"}) {
        SCOPED_TRACE(path);
        anim_path = path;
        anim_start();
        EXPECT_TRUE(anim_missing);
        EXPECT_EQ(anim_image, playing); // a failed start keeps what the last good one found
        panel.fill(7);
        anim_step();
        anim_render();
        EXPECT_EQ(panel[0], 7);
        EXPECT_EQ(panel[panel_bytes - 1], 7);
        anim_stop();
    }
    // A good start plays its own image from frame 0, whatever came before.
    anim_path = "one";
    anim_start();
    EXPECT_FALSE(anim_missing);
    EXPECT_EQ(anim_frame, 0u);
    EXPECT_EQ(anim_frame_count(), 1u);
    anim_render();
    EXPECT_EQ(panel[0], 10);
    anim_stop();
    release_images();
    archive_release();
}

} // namespace
} // namespace show
