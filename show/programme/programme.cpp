#include "programme/programme.h"

#include "effects/compositor.h"
#include "effects/digit_rain.h"
#include "effects/name_show.h"
#include "programme/effect_scenes.h"
#include "programme/roster_scenes.h"
#include "programme/text_scenes.h"
#include "programme/text_table.h"
#include "runtime/random.h"
#include "text/scroller.h"

namespace show {
namespace {

constexpr std::size_t edge_gradient_style = 2;

constexpr std::array<scene, 5> scenes = {{
    // routine                 low  high   weight
    {&name_roster_scene,       0,   79},   // 80 / 340
    {&scrolled_roster_scene,   80,  159},  // 80 / 340
    {&long_text_scene,         160, 299},  // 140 / 340
    {&snake_scene,             300, 309},  // 10 / 340
    {&digit_rain_scene,        310, 339},  // 30 / 340
}};
static_assert([] {
    std::uint32_t next = 0;
    for (const auto& s : scenes) {
        if (s.low != next || s.high < s.low) return false;
        next = s.high + 1;
    }
    return next == scene_range;
}(), "scene ranges must cover 0..339 in order without gap or overlap");

} // namespace

std::uint8_t last_scene = 0xFF;

std::size_t scene_for(std::uint32_t v) {
    std::size_t i = 0;
    while (i + 1 < scenes.size() && !(scenes[i].low <= v && v <= scenes[i].high)) ++i;
    return i;
}

opening_part opening_now = opening_part::not_begun;

void opening() {
    opening_now = opening_part::digit_rain;
    digit_rain_scene();
    opening_now = opening_part::heading;
    text_segment(text_table[0].text, edge_gradient_style);
    opening_now = opening_part::names;
    name_roster_scene();
    opening_now = opening_part::done;
}

std::size_t choose_next_scene() {
    std::size_t i = 0;
    // Every redraw reads the clock again and advances the generator, so it ends.
    do i = scene_for(random_below_reseeded(scene_range));
    while (i == last_scene);
    last_scene = static_cast<std::uint8_t>(i);
    return i;
}

void play_next_scene() { scenes[choose_next_scene()].routine(); }

void show_programme() {
    opening();
    for (;;) play_next_scene();
}

void programme_release() {
    // A host may quit in the middle of any scene; every stop routine here does nothing
    // for an effect that is not running. The letter frames outlive their scene anyway.
    digit_rain_stop();
    compositor_stop();
    scroller_stop();
    name_show_release();
}

} // namespace show
