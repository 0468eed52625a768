// A show built from a content file of its own (tests/programme/content): five people,
// the label "07.C" and other texts. The same show code plays whatever roster and
// label the content gives it. Runs in the small show's own run folder, with its archive.
#include "effects/anim_player.h"
#include "effects/digit_rain.h"
#include "effects/effect_probes.h"
#include "effects/name_show.h"
#include "effects/roster.h"
#include "library/lifecycle.h"
#include "programme/programme.h"
#include "programme/roster_scenes.h"
#include "programme/text_table.h"
#include "runtime/callbacks.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "support/play_to_end.h"
#include "support/show_instance.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace show {
namespace {

// The names as the content file means them to be spelled, in Windows-1250, and the
// nicknames whose portraits follow them.
const std::vector<std::string> spelled = {" ANTAL \xCDRISZ ", " BAK\xD3 UGOR ", " LILI ", " D\xC9NES \xC1" "BEL ",
                                          " \xC9LES ZO\xC9 "};
const std::vector<std::string> nicknames = {"Iri", "Ugi", "Lili", "Abel", "Zoe"};

TEST(small_show, its_tables_are_the_content_files) {
    ASSERT_EQ(roster.size(), 5u);
    EXPECT_STREQ(roster[2].full_name, "Czak\xF3 \xD5ze Lili");
    EXPECT_STREQ(label_text, "07.C");
    EXPECT_STREQ(text_table[2].text, "  M\xE9g: Vida \xD6" "d\xF6n, Pap Zs\xF3" "fia  ");
}

// Each presentation of the opening, as the panel's letter frames show it, and the
// portrait that follows it.
struct presented {
    std::vector<std::uint8_t> letters; // letter_count frames of 576 bytes
    std::string portrait;              // anim_path while the portrait plays
    bool portrait_found = false;
};

TEST(small_show, its_opening_spells_the_five_people_and_shows_their_portraits) {
    initialize();
    set_random_state(0);
    std::vector<presented> shown;
    bool presenting = false, portrait = false;
    const auto watch = [&] {
        const bool now_presenting = step_list()[0] == &name_show_step;
        if (now_presenting && !presenting) {
            const name_show_state s = name_show_status();
            shown.push_back({{s.letter_frames, s.letter_frames + 576u * s.letter_count}, "", false});
        }
        const bool now_portrait = step_list()[0] == &anim_step;
        if (now_portrait && !portrait && !shown.empty()) {
            shown.back().portrait = anim_path;
            shown.back().portrait_found = !anim_missing;
        }
        presenting = now_presenting;
        portrait = now_portrait;
    };
    test_support::play_detail::routine = &opening;
    test_support::play_detail::returned = false;
    script_restart(&test_support::play_detail::script);
    for (int ticks = 0; !test_support::play_detail::returned && ticks < 20000; ++ticks) {
        step();
        render();
        watch();
    }
    ASSERT_TRUE(test_support::play_detail::returned) << "the opening did not end";
    ASSERT_EQ(roster_index, 5u) << "the opening did not run through the five people";
    ASSERT_EQ(shown.size(), spelled.size());
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        SCOPED_TRACE(spelled[i]);
        // The letters a presentation of the expected name draws, frame for frame.
        name_show_start(spelled[i].c_str(), 0);
        const name_show_state expected = name_show_status();
        ASSERT_EQ(shown[i].letters.size(), 576u * expected.letter_count);
        EXPECT_EQ(std::memcmp(shown[i].letters.data(), expected.letter_frames, shown[i].letters.size()), 0);
        EXPECT_EQ(shown[i].portrait, nicknames[i]);
        EXPECT_TRUE(shown[i].portrait_found);
    }
    script_restart([] {});
}

// The label "07.C" in the label font's strokes as it stands at rows 9 to 13 once the
// rain has drained: what a person drew, written out here by hand.
constexpr std::array<const char*, 5> label_art = {
    ".###. ##### ..... .#### ",
    "##.## ...## ..... ##... ",
    "##.## ..##. ..... ##... ",
    "##.## .##.. ##... ##... ",
    ".###. .##.. ##... .#### ",
};

TEST(small_show, its_label_drops_in_as_drawn) {
    test_support::show_instance show;
    show.initialize();
    const auto panel_after = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            show.step();
            show.render();
        }
        return std::vector<std::uint8_t>(show.matrixaddr(), show.matrixaddr() + 576);
    };
    // Tick 123: the first two characters stand at row 9, the dot is falling.
    const std::vector<std::uint8_t> dropping = panel_after(123);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 11; ++c) {
            if (label_art[static_cast<std::size_t>(r)][c] != '#') continue;
            EXPECT_EQ(dropping[static_cast<std::size_t>((9 + r) * 24 + c)], 63) << "row " << 9 + r << " column " << c;
        }
    }
    // From tick 173 on only the label is left, at level 63.
    const std::vector<std::uint8_t> standing = panel_after(180 - 123);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            const bool ink = r >= 9 && r < 14 && label_art[static_cast<std::size_t>(r - 9)][c] == '#';
            EXPECT_EQ(standing[static_cast<std::size_t>(r * 24 + c)], ink ? 63 : 0) << "row " << r << " column " << c;
        }
    show.destroy();
}

} // namespace
} // namespace show
