#include "programme/effect_scenes.h"

#include "effects/digit_rain.h"
#include "effects/effect_probes.h"
#include "effects/snake.h"
#include "programme/programme.h"
#include "runtime/board.h"
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "support/golden_frames.h"
#include "support/show_instance.h"

#include "support/abandon_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace show {
namespace {

// Set by the test scripts when their scenes have returned.
bool finished = false;
std::uint32_t state_after_snake = 0;

class effect_scenes : public ::testing::Test {
  protected:
    void SetUp() override {
        initialize();
        finished = false;
    }
    // Abandons whatever scene a test left running, with its callbacks and memory.
    void TearDown() override { test_support::abandon_script(); }
};

TEST_F(effect_scenes, each_scene_installs_its_callbacks_for_its_ticks_and_leaves_both_lists_empty) {
    struct scene_case {
        const char* name;
        void (*script)();
        std::uint32_t ticks;
        callback step;
        callback render;
    };
    const scene_case table[] = {
        {"digit rain",
         [] {
             digit_rain_scene();
             finished = true;
         },
         198, &digit_rain_step, &digit_rain_render},
        {"snake",
         [] {
             snake_scene();
             finished = true;
         },
         2160, &snake_step, &snake_render},
    };
    for (const scene_case& c : table) {
        SCOPED_TRACE(c.name);
        finished = false;
        const heap_usage before = heap_in_use();
        script_restart(c.script);
        for (std::uint32_t tick = 1; tick <= c.ticks; ++tick) {
            step();
            render();
            ASSERT_EQ(installed_count(step_list()), 1u) << tick;
            ASSERT_EQ(installed_count(render_list()), 1u) << tick;
            ASSERT_EQ(step_list()[0], c.step) << tick;
            ASSERT_EQ(render_list()[0], c.render) << tick;
        }
        EXPECT_FALSE(finished);
        step(); // resumes the script, which removes and stops the effect and returns
        EXPECT_TRUE(finished);
        EXPECT_EQ(installed_count(step_list()), 0u);
        EXPECT_EQ(installed_count(render_list()), 0u);
        EXPECT_EQ(step_list()[0], nullptr);
        EXPECT_EQ(render_list()[0], nullptr);
        EXPECT_EQ(heap_in_use().blocks, before.blocks);
        EXPECT_EQ(heap_in_use().bytes, before.bytes);
    }
}

void snake_then_rain() {
    snake_scene();
    state_after_snake = random_state();
    digit_rain_scene();
    finished = true;
}

TEST_F(effect_scenes, the_snake_leaves_the_same_generator_state_every_time_and_the_next_draws_go_on_from_it) {
    std::uint32_t first_state = 0;
    for (const std::uint32_t before : {0u, 0x55555555u}) {
        SCOPED_TRACE(before);
        set_random_state(before);
        script_restart(&snake_then_rain);
        for (int tick = 1; tick <= 2161; ++tick) step();
        if (before == 0)
            first_state = state_after_snake;
        else
            EXPECT_EQ(state_after_snake, first_state);
        EXPECT_NE(state_after_snake, 0xA4D18090u);
        // The rain that follows is laid out from the state the game left; it has
        // fallen one row by now.
        const digit_rain_view after_snake = digit_rain_status();
        for (int tick = 2162; tick <= 2161 + 199; ++tick) step();
        EXPECT_TRUE(finished);
        set_random_state(state_after_snake);
        digit_rain_start();
        const digit_rain_view direct = digit_rain_status();
        for (std::size_t s = 0; s < 6; ++s) {
            EXPECT_EQ(after_snake.strips[s].position, direct.strips[s].position + 16) << s;
            EXPECT_EQ(after_snake.strips[s].height, direct.strips[s].height) << s;
        }
        digit_rain_stop();
    }
}

// A host may release the library in the middle of a scene; the work memory of the
// effect the script was playing must not be lost with the script.
TEST_F(effect_scenes, release_in_the_middle_of_a_scene_frees_its_effects_memory) {
    const heap_usage before = heap_in_use();
    script_restart(&show_programme);
    for (int tick = 1; tick <= 50; ++tick) step(); // in the digit rain
    EXPECT_EQ(heap_in_use().blocks, before.blocks + 1);
    programme_release();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
    EXPECT_EQ(heap_in_use().bytes, before.bytes);
    programme_release(); // nothing left to release
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
}

// The show's opening in a freshly loaded library: generator at 0, lanes from 0.
TEST(opening, digit_rain_frames_match_the_golden_hashes) {
    test_support::show_instance fresh;
    fresh.initialize();
    test_support::frame_hashes hashes;
    const std::span<const std::uint8_t> panel(fresh.matrixaddr(), panel_bytes);
    fresh.render();
    hashes[0] = test_support::frame_hash(panel);
    for (long tick = 1; tick <= 198; ++tick) {
        fresh.step();
        fresh.render();
        if (tick % 12 == 0 || tick == 1 || tick == 96 || tick == 107 || tick == 115 || tick == 123 ||
            tick == 131 || tick == 139 || tick == 173 || tick == 198)
            hashes[tick] = test_support::frame_hash(panel);
    }
    fresh.destroy();
    test_support::expect_golden("tests/programme/golden/opening_digit_rain.txt",
                                "the opening's digit rain in a freshly loaded library", hashes);
}

} // namespace
} // namespace show
