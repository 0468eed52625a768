/*
 * Plays the roster as script scenes, each entry as a name part followed by the portrait part that
 * both scenes share. The global roster_index is the loop counter and also tells portrait_segment
 * whose animation to play, so it must be below the roster's size there. Each part installs its
 * callbacks, waits while ticks and frames run them, then removes them.
 */
#include "programme/roster_scenes.h"

#include "effects/compositor.h"
#include "effects/fade.h"
#include "effects/name_show.h"
#include "effects/roster.h"
#include "programme/text_scenes.h"
#include "runtime/callbacks.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "effects/anim_player.h"

namespace show {

std::uint32_t roster_index = 0;

namespace {

constexpr std::uint32_t fade_ticks = 64;

} // namespace

void portrait_segment() {
    anim_path = roster[roster_index].anim_name;
    anim_start();
    add_step(&anim_step);
    add_render(&anim_render);
    // A missing portrait leaves the name's last frame on the panel for a second, then
    // fades it like any portrait; the frame count of an earlier image means nothing here.
    wait_ticks(anim_missing ? missing_portrait_ticks : anim_frame_count());

    // The animation stays installed under the fade. Both lists were empty before it, so the fade
    // takes the second slots and each pass runs the animation first, then the fade.
    fade_start();
    add_step(&fade_step);
    add_render(&fade_render);
    wait_ticks(fade_ticks);

    remove_step(&fade_step);
    remove_render(&fade_render);
    fade_stop();
    remove_step(&anim_step);
    remove_render(&anim_render);
    anim_stop();
}

void name_roster_scene() {
    for (roster_index = 0; roster_index < roster.size(); ++roster_index) {
        const std::uint32_t row = random_below(name_transitions.size());
        name_show_start(roster[roster_index].display_name, row);
        add_step(&name_show_step);
        add_render(&name_show_render);
        wait_ticks(name_show_duration);
        remove_step(&name_show_step);
        remove_render(&name_show_render);
        name_show_stop();

        portrait_segment();
    }
}

void scrolled_roster_scene() {
    for (roster_index = 0; roster_index < roster.size(); ++roster_index) {
        const std::uint32_t style = random_below(static_cast<std::uint32_t>(compositor_styles.size()));
        text_segment(roster[roster_index].full_name, style);
        portrait_segment();
    }
}

} // namespace show
