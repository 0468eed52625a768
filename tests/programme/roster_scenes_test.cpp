#include "programme/roster_scenes.h"

#include "archive/archive.h"
#include "archive/images.h"
#include "effects/fade.h"
#include "effects/name_show.h"
#include "effects/roster.h"
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "effects/anim_player.h"

#include "support/play_to_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace show {
namespace {

// Portrait paths in the order the player was started on them, and the frame shown by
// the first render after each start.
std::vector<std::string> started_paths;
std::vector<std::uint32_t> first_frames;
const char* last_seen_path = nullptr;
bool await_first_render = false;

void watch_step() {
    if (anim_path != last_seen_path) {
        last_seen_path = anim_path;
        started_paths.emplace_back(anim_path);
        await_first_render = true;
    }
}
void watch_render() {
    if (await_first_render && std::find(render_list().begin(), render_list().end(), &anim_render) !=
                                  render_list().end()) {
        first_frames.push_back(anim_frame);
        await_first_render = false;
    }
}

class roster_scenes : public ::testing::Test {
protected:
    void SetUp() override {
        initialize();
        started_paths.clear();
        first_frames.clear();
        last_seen_path = nullptr;
        anim_path = nullptr;
    }
    void TearDown() override { script_restart(&park); }
    static void park() {}

    // Plays the scene to its end; returns its length in ticks.
    static int play(void (*scene)()) {
        const int ticks = test_support::play_to_end(scene, 200000);
        EXPECT_NE(ticks, -1) << "the scene did not return";
        return ticks;
    }
};

std::vector<std::string> roster_nicknames() {
    std::vector<std::string> names;
    for (const auto& entry : roster) names.emplace_back(entry.anim_name);
    return names;
}

TEST_F(roster_scenes, both_scenes_present_everyone_in_order_and_leave_the_lists_empty) {
    for (auto scene : {&name_roster_scene, &scrolled_roster_scene}) {
        started_paths.clear();
        first_frames.clear();
        last_seen_path = nullptr;
        anim_path = nullptr;
        add_step(&watch_step);
        add_render(&watch_render);
        play(scene);
        EXPECT_EQ(started_paths, roster_nicknames());
        // The player is already stepped in the tick it starts, so frame 1 is drawn first.
        EXPECT_EQ(first_frames, std::vector<std::uint32_t>(roster.size(), 1u));
        remove_render(&watch_render);
        remove_step(&watch_step);
        EXPECT_EQ(installed_count(step_list()), 0u);
        EXPECT_EQ(installed_count(render_list()), 0u);
    }
}

TEST_F(roster_scenes, draw_exactly_one_number_per_person) {
    struct {
        void (*scene)();
        std::uint32_t range;
    } const cases[] = {{&name_roster_scene, 6}, {&scrolled_roster_scene, 3}};
    for (const auto& c : cases) {
        set_random_state(0x1234ABCD);
        std::uint32_t expected = 0x1234ABCD;
        for (std::size_t i = 0; i < roster.size(); ++i) expected = 129u * expected + 0x56431276u;
        play(c.scene);
        EXPECT_EQ(random_state(), expected) << "range " << c.range;
        EXPECT_EQ(roster_index, roster.size());
    }
}

TEST_F(roster_scenes, without_memory_for_the_letters_every_name_is_a_short_dark_pause) {
    // The same transitions both times; a name without its frames takes one letter's time.
    set_random_state(0x600D);
    const int normal = play(&name_roster_scene);
    set_random_state(0x600D);
    set_heap_failure(true);
    const int failing = play(&name_roster_scene);
    set_heap_failure(false);
    ASSERT_NE(failing, -1);
    EXPECT_EQ(roster_index, roster.size());
    EXPECT_LT(failing, normal);
}

TEST_F(roster_scenes, a_missing_portrait_holds_the_panel_for_24_ticks_then_fades_it) {
    archive_release();
    roster_index = 0;
    panel.fill(40);
    const int ticks = play(&portrait_segment);
    // 24 ticks in place of the frame count, 64 of fade, and the tick that resumes.
    EXPECT_EQ(ticks, static_cast<int>(missing_portrait_ticks) + 64 + 1);
    EXPECT_TRUE(anim_missing);
    // Nothing drew over the panel: the fade darkened what was there until it was black.
    EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(installed_count(step_list()), 0u);
    EXPECT_EQ(installed_count(render_list()), 0u);
    archive_load();
    prepare_images();
}

TEST_F(roster_scenes, a_portrait_plays_its_frames_once_then_64_ticks_of_fade) {
    roster_index = 5;
    const int ticks = play(&portrait_segment);
    ASSERT_FALSE(anim_missing);
    EXPECT_EQ(ticks, static_cast<int>(anim_frame_count()) + 64 + 1);
}

} // namespace
} // namespace show
