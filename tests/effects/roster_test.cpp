#include "effects/roster.h"

#include "archive/archive.h"
#include "archive/images.h"
#include "archive/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <vector>

namespace show {
namespace {

// The Windows-1250 bytes of the Hungarian accented letters; each small letter is its
// capital plus 0x20.
const std::string accented_small = "\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB";

bool is_small(unsigned char c) {
    return (c >= 'a' && c <= 'z') || accented_small.find(static_cast<char>(c)) != std::string::npos;
}
bool is_capital(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || accented_small.find(static_cast<char>(c + 0x20)) != std::string::npos;
}
char to_capital(unsigned char c) { return static_cast<char>(is_small(c) ? c - 0x20 : c); }

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ' ')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Sort key of a family name in Hungarian order: an accent on a, e, i, o, u does not
// count, ö/ő and ü/ű are letters after o and u, and the digraphs are letters of their own.
std::vector<int> hungarian_key(const std::string& name) {
    const std::vector<std::string> alphabet = {
        "a", "b", "c", "cs", "d", "dz", "dzs", "e", "f", "g", "gy", "h", "i", "j", "k", "l", "ly",
        "m", "n", "ny", "o", "\xF6", "p", "q", "r", "s", "sz", "t", "ty", "u", "\xFC", "v", "w",
        "x", "y", "z", "zs"};
    std::string folded;
    for (unsigned char c : name) {
        const unsigned char small = is_capital(c) ? static_cast<unsigned char>(c + 0x20) : c;
        switch (small) {
            case 0xE1: folded += 'a'; break;
            case 0xE9: folded += 'e'; break;
            case 0xED: folded += 'i'; break;
            case 0xF3: folded += 'o'; break;
            case 0xFA: folded += 'u'; break;
            case 0xF5: folded += '\xF6'; break;
            case 0xFB: folded += '\xFC'; break;
            default: folded += static_cast<char>(small);
        }
    }
    std::vector<int> key;
    for (std::size_t i = 0; i < folded.size();) {
        // The longest letter that starts here: "dzs" before "dz" before "d".
        int letter = 100 + static_cast<unsigned char>(folded[i]);
        std::size_t length = 1;
        for (std::size_t l = 0; l < alphabet.size(); ++l)
            if (alphabet[l].size() >= length && folded.compare(i, alphabet[l].size(), alphabet[l]) == 0) {
                letter = static_cast<int>(l);
                length = alphabet[l].size();
            }
        key.push_back(letter);
        i += length;
    }
    return key;
}

TEST(roster, full_names_are_two_or_three_capitalised_words_of_10_to_19_characters) {
    for (const roster_entry& entry : roster) {
        const std::string name = entry.full_name;
        SCOPED_TRACE(name);
        EXPECT_GE(name.size(), 10u);
        EXPECT_LE(name.size(), 19u);
        const auto parts = words(name);
        EXPECT_TRUE(parts.size() == 2 || parts.size() == 3);
        for (const std::string& word : parts) {
            ASSERT_GE(word.size(), 2u);
            EXPECT_TRUE(is_capital(static_cast<unsigned char>(word[0])));
            EXPECT_TRUE(std::all_of(word.begin() + 1, word.end(),
                                    [](char c) { return is_small(static_cast<unsigned char>(c)); }));
        }
    }
}

TEST(roster, display_name_is_the_first_two_words_in_capitals_between_single_spaces) {
    for (const roster_entry& entry : roster) {
        SCOPED_TRACE(entry.full_name);
        const auto parts = words(entry.full_name);
        std::string expected = " " + parts[0] + " " + parts[1] + " ";
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](char c) { return to_capital(static_cast<unsigned char>(c)); });
        const std::string display = entry.display_name;
        EXPECT_EQ(display, expected);
        EXPECT_GE(display.size(), 12u);
        EXPECT_LE(display.size(), 18u);
    }
}

TEST(roster, nicknames_are_distinct_runs_of_2_to_6_ascii_letters) {
    std::set<std::string> seen;
    for (const roster_entry& entry : roster) {
        const std::string nick = entry.anim_name;
        SCOPED_TRACE(nick);
        EXPECT_GE(nick.size(), 2u);
        EXPECT_LE(nick.size(), 6u);
        EXPECT_TRUE(std::all_of(nick.begin(), nick.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }));
        EXPECT_TRUE(seen.insert(nick).second) << "nickname used twice";
    }
}

TEST(roster, people_come_in_alphabetical_order_of_family_names) {
    // The sort key must itself follow the Hungarian rules: each pair is in order.
    const std::vector<std::pair<std::string, std::string>> in_order = {
        {"\xC1" "cs", "Ad"},    // the accent on a does not count
        {"Cz", "Csak"},         // cs is a letter of its own, after c
        {"Gz", "Gyenes"},       // gy after every g
        {"Dz", "Dzsida"},       // dzs after dz
        {"Oz", "\xD6rd\xF6g"}, // ö after every o
    };
    for (const auto& [earlier, later] : in_order)
        EXPECT_LT(hungarian_key(earlier), hungarian_key(later)) << earlier << " before " << later;

    for (std::size_t i = 0; i + 1 < roster.size(); ++i) {
        const std::string a = words(roster[i].full_name)[0];
        const std::string b = words(roster[i + 1].full_name)[0];
        EXPECT_LT(hungarian_key(a), hungarian_key(b)) << a << " before " << b;
    }
}

// The build packs data/portraits into the run directory's archive; the show expects every
// person's animation there, as a loop of 24 x 24 frames between three and four seconds:
// it plays once and then fades for 64 ticks, so a shorter one is gone before it is seen.
TEST(roster, every_person_has_a_portrait_of_their_own_in_the_built_archive) {
    std::ifstream in(SHOW_RUN_DIR "/data/images.pak", std::ios::binary);
    ASSERT_TRUE(in) << "no data/images.pak in the run directory";
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    archive_load_from(file, "data/images.pak");
    prepare_images();

    std::vector<std::span<const std::uint8_t>> seen;
    for (const roster_entry& entry : roster) {
        SCOPED_TRACE(entry.anim_name);
        const std::optional<image_frames> image = trusted_image(find_resource(entry.anim_name));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->frame_size, 576u);
        EXPECT_GE(image->frame_count, 72u);
        EXPECT_LE(image->frame_count, 96u);
        // frame 1 is the first the show draws after the name: it must not be dark
        const auto first_shown = image_frame(*image, 1);
        EXPECT_GT(*std::max_element(first_shown.begin(), first_shown.end()), 40);
        for (const auto& other : seen)
            EXPECT_FALSE(std::equal(other.begin(), other.end(), image->pixels.begin(), image->pixels.end()));
        seen.push_back(image->pixels);
    }
    archive_release();
}

// The 3-D board shows a dark LED at a quarter of a full one and only levels above 48
// glow, so a portrait drawn in dim middle levels melts into the board (the portraits
// once had 2 to 9 % of their LEDs above 48 and a mean lit level of about 36). Each
// portrait's subject must stand in the glowing levels: over the whole animation a tenth
// of its LEDs glow, in no tick fewer than twelve, and its lit LEDs average 44 or more.
TEST(roster, every_portrait_stands_in_the_levels_that_glow_on_the_board) {
    std::ifstream in(SHOW_RUN_DIR "/data/images.pak", std::ios::binary);
    ASSERT_TRUE(in) << "no data/images.pak in the run directory";
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    archive_load_from(file, "data/images.pak");
    prepare_images();
    constexpr int glow_from = 49;
    for (const roster_entry& entry : roster) {
        SCOPED_TRACE(entry.anim_name);
        const std::optional<image_frames> image = trusted_image(find_resource(entry.anim_name));
        ASSERT_TRUE(image.has_value());
        long glowing = 0, lit = 0, lit_sum = 0;
        long fewest_glowing = 576;
        for (std::uint32_t f = 0; f < image->frame_count; ++f) {
            long glowing_here = 0;
            for (const std::uint8_t level : image_frame(*image, f)) {
                glowing_here += level >= glow_from;
                lit += level > 0;
                lit_sum += level;
            }
            glowing += glowing_here;
            fewest_glowing = std::min(fewest_glowing, glowing_here);
        }
        const long leds = 576L * image->frame_count;
        EXPECT_GE(10 * glowing, leds) << glowing << " of " << leds << " LEDs glow";
        EXPECT_GE(fewest_glowing, 12) << "a tick with " << fewest_glowing << " glowing LEDs";
        ASSERT_GT(lit, 0);
        EXPECT_GE(lit_sum, 44 * lit) << "mean lit level "
                                     << static_cast<double>(lit_sum) / static_cast<double>(lit);
    }
    archive_release();
}

} // namespace
} // namespace show
