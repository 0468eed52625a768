// Checks the compiled font blocks themselves, decoded here independently of the glyph
// routines: their sizes, the character map, the widths and where each class of glyph
// has its ink.
#include "runtime/little_endian.h"
#include "text/font_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace show {
namespace {

struct glyph_record {
    std::uint32_t width;
    std::span<const std::uint8_t> bitmap;
};

struct decoded_font {
    std::uint32_t height = 0;
    std::vector<glyph_record> records;
    std::size_t end = 0; // offset just after the last record walked
};

decoded_font decode(std::span<const std::uint8_t> block) {
    decoded_font f;
    f.height = read_u32_le(block, 256);
    std::size_t offset = 260;
    while (offset + 4 <= block.size()) {
        const std::uint32_t width = read_u32_le(block, offset);
        const std::size_t bytes = std::size_t{width} * f.height / 8 + 1;
        if (width == 0 || offset + 4 + bytes > block.size()) break;
        f.records.push_back({width, block.subspan(offset + 4, bytes)});
        offset += 4 + bytes;
    }
    f.end = offset;
    return f;
}

// Glyph order: a-z, A-Z, 0-9, the accented letters, space and punctuation.
std::vector<std::uint8_t> glyph_order() {
    std::vector<std::uint8_t> codes;
    for (int c = 'a'; c <= 'z'; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    for (int c = '0'; c <= '9'; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    for (int c : {0xE1, 0xED, 0xFB, 0xF5, 0xFC, 0xF6, 0xFA, 0xF3, 0xE9, 0xC1, 0xCD, 0xDB, 0xD5,
                  0xDC, 0xD6, 0xDA, 0xD3, 0xC9, 0x20, 0x2E, 0x2C, 0x2F, 0x3F, 0x3E, 0x3C, 0x3B,
                  0x3A, 0x27, 0x22, 0x5B, 0x7B, 0x5D, 0x7D, 0x3D, 0x2B, 0x2D, 0x5F, 0x29, 0x28,
                  0x2A, 0x26, 0x5E, 0x25, 0x24, 0x23, 0x40, 0x21, 0x60, 0x7E})
        codes.push_back(static_cast<std::uint8_t>(c));
    return codes;
}

const decoded_font& small_font() {
    static const decoded_font f = decode(small_font_block);
    return f;
}
const decoded_font& large_font() {
    static const decoded_font f = decode(large_font_block);
    return f;
}

const glyph_record& record(std::span<const std::uint8_t> block, const decoded_font& f, std::uint8_t code) {
    return f.records.at(block[code]);
}

bool ink(const glyph_record& g, std::uint32_t row, std::uint32_t col) {
    const std::uint32_t bit = row * g.width + col;
    return (g.bitmap[bit / 8] >> (7 - bit % 8)) & 1u;
}

bool row_has_ink(const glyph_record& g, std::uint32_t row) {
    for (std::uint32_t k = 0; k < g.width; ++k)
        if (ink(g, row, k)) return true;
    return false;
}

bool column_has_ink(const glyph_record& g, std::uint32_t height, std::uint32_t col) {
    for (std::uint32_t r = 0; r < height; ++r)
        if (ink(g, r, col)) return true;
    return false;
}

struct extent {
    int first;
    int last;
    bool operator==(const extent&) const = default;
};

// First and last rows holding ink in rows from..to, if any.
std::optional<extent> ink_rows(const glyph_record& g, std::uint32_t from, std::uint32_t to) {
    std::optional<extent> e;
    for (std::uint32_t r = from; r <= to; ++r)
        if (row_has_ink(g, r)) e = extent{e ? e->first : int(r), int(r)};
    return e;
}

std::string name(std::uint8_t code) {
    return code >= 0x20 && code < 0x7F ? std::string(1, char(code)) : "code " + std::to_string(code);
}

TEST(font_data, blocks_have_their_sizes_heights_and_exactly_111_records) {
    EXPECT_EQ(small_font_block.size(), 2098u);
    EXPECT_EQ(large_font_block.size(), 9033u);
    EXPECT_EQ(small_font().height, 14u);
    EXPECT_EQ(large_font().height, 33u);
    EXPECT_EQ(small_font().records.size(), 111u);
    EXPECT_EQ(large_font().records.size(), 111u);
    EXPECT_EQ(small_font().end, small_font_block.size());
    EXPECT_EQ(large_font().end, large_font_block.size());
}

TEST(font_data, both_maps_bind_the_glyph_numbers_in_order_and_nothing_else) {
    const auto order = glyph_order();
    ASSERT_EQ(order.size(), 111u);
    std::vector<int> expected(256, 0xFF);
    for (std::size_t g = 0; g < order.size(); ++g) expected[order[g]] = int(g);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(small_font_block[c], expected[c]) << "small font, code " << c;
        EXPECT_EQ(large_font_block[c], expected[c]) << "large font, code " << c;
    }
    // No glyph for the backslash, the vertical bar, control codes or other high codes.
    for (int c : {0x00, 0x0A, 0x1F, 0x5C, 0x7C, 0x7F, 0x80, 0xC4, 0xE4, 0xFF})
        EXPECT_EQ(small_font_block[c], 0xFF);
}

TEST(font_data, small_font_widths_follow_the_width_table) {
    const struct {
        std::uint32_t width;
        std::string codes; // Windows-1250
    } table[] = {
        {3, "Iijl\xCD!'"},
        {4, "t\xED .,/:;[]"},
        {5, "fr\"()*-`{}"},
        {6, "Jk^"},
        {7, "0123456789EFLPTabcdeghnopqsuvxyz\xC9\xE1\xE9\xF3\xF5\xF6\xFA\xFB\xFC#$+<=>?_~"},
        {8, "BCDHKNRSUXZ\xDA\xDB\xDC&"},
        {9, "AGMOQVYm\xC1\xD3\xD5\xD6"},
        {11, "Ww%"},
        {12, "@"},
    };
    std::size_t listed = 0;
    for (const auto& row : table)
        for (const char c : row.codes) {
            const auto code = static_cast<std::uint8_t>(c);
            EXPECT_EQ(record(small_font_block, small_font(), code).width, row.width) << name(code);
            ++listed;
        }
    EXPECT_EQ(listed, 111u);
}

TEST(font_data, large_font_is_18_columns_wide_except_the_small_i_acute) {
    for (const std::uint8_t code : glyph_order())
        EXPECT_EQ(record(large_font_block, large_font(), code).width, code == 0xED ? 19u : 18u) << name(code);
}

TEST(font_data, the_small_full_stop_is_a_single_dot_at_row_10_column_1) {
    const glyph_record& stop = small_font().records.at(81);
    EXPECT_EQ(small_font_block['.'], 81);
    EXPECT_EQ(stop.width, 4u);
    const std::vector<std::uint8_t> bytes(stop.bitmap.begin(), stop.bitmap.end());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}));
}

// Where each class of glyph keeps its ink: the body's first and last rows, and for
// accented letters the accent's rows above a blank row.
struct placement {
    const char* what;
    std::string codes;
    extent body;
    std::uint32_t body_from; // rows searched for the body start here (below any accent)
    std::optional<extent> accent_within;
};

void check_placements(std::span<const std::uint8_t> block, const decoded_font& font,
                      std::span<const placement> table) {
    for (const placement& p : table)
        for (const char c : p.codes) {
            const auto code = static_cast<std::uint8_t>(c);
            const glyph_record& g = record(block, font, code);
            EXPECT_EQ(ink_rows(g, p.body_from, font.height - 1), p.body) << p.what << " " << name(code);
            if (p.accent_within) {
                const auto accent = ink_rows(g, 0, p.body_from - 1);
                ASSERT_TRUE(accent.has_value()) << p.what << " " << name(code);
                EXPECT_GE(accent->first, p.accent_within->first) << p.what << " " << name(code);
                EXPECT_LE(accent->last, p.accent_within->last) << p.what << " " << name(code);
            } else if (p.body_from > 0) {
                EXPECT_FALSE(ink_rows(g, 0, p.body_from - 1).has_value()) << p.what << " " << name(code);
            }
        }
}

TEST(font_data, small_font_glyph_classes_occupy_their_rows) {
    const placement table[] = {
        {"capital", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {3, 10}, 0, {}},
        {"digit", "0123456789", {3, 10}, 0, {}},
        {"ascender", "bdfhklt", {3, 10}, 0, {}},
        {"x-height", "acemnorsuvwxz", {5, 10}, 0, {}},
        {"descender", "gpqy", {5, 12}, 0, {}},
        {"dotted", "i", {3, 10}, 0, {}},
        {"accented capital", "\xC1\xCD\xDB\xD5\xDC\xD6\xDA\xD3\xC9", {3, 10}, 2, extent{0, 1}},
        {"accented small", "\xE1\xED\xFB\xF5\xFC\xF6\xFA\xF3\xE9", {5, 10}, 4, extent{2, 3}},
    };
    check_placements(small_font_block, small_font(), table);
    EXPECT_EQ(ink_rows(record(small_font_block, small_font(), 'j'), 0, 13), (extent{3, 12}));
    EXPECT_FALSE(ink_rows(record(small_font_block, small_font(), ' '), 0, 13).has_value());
    // The acute and double acute rise from the top row; the umlaut sits just above the letter.
    for (const std::uint8_t code : {0xC1, 0xCD, 0xDB, 0xD5, 0xDA, 0xD3, 0xC9})
        EXPECT_TRUE(row_has_ink(record(small_font_block, small_font(), code), 0)) << name(code);
    for (const std::uint8_t code : {0xE1, 0xED, 0xFB, 0xF5, 0xFA, 0xF3, 0xE9})
        EXPECT_TRUE(row_has_ink(record(small_font_block, small_font(), code), 2)) << name(code);
}

TEST(font_data, small_font_ink_starts_at_column_0_and_letters_keep_their_spacing) {
    const std::string narrow_spacing = "jlrt\xCD"; // these reach into one of the two spacing columns
    for (const std::uint8_t code : glyph_order()) {
        const glyph_record& g = record(small_font_block, small_font(), code);
        const bool letter_or_digit = std::isalnum(code) || code >= 0x80;
        if (!letter_or_digit) continue;
        EXPECT_TRUE(column_has_ink(g, 14, 0)) << name(code);
        EXPECT_FALSE(column_has_ink(g, 14, g.width - 1)) << name(code);
        if (narrow_spacing.find(char(code)) == std::string::npos) {
            EXPECT_FALSE(column_has_ink(g, 14, g.width - 2)) << name(code);
        }
    }
}

// The ink of a glyph as rows of columns, trailing paper dropped: two glyphs that
// differ only in their spacing look the same in a text.
std::vector<std::vector<bool>> ink_of(const glyph_record& g, std::uint32_t height) {
    std::vector<std::vector<bool>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t k = 0; k < g.width; ++k) rows[r].push_back(ink(g, r, k));
        while (!rows[r].empty() && !rows[r].back()) rows[r].pop_back();
    }
    return rows;
}

// A name such as "Illes" must not read "lllés": no two characters of a font draw the
// same ink (the small font's I and l once did).
TEST(font_data, no_two_characters_of_a_font_draw_the_same_ink) {
    for (const auto& [block, font] :
         {std::pair{std::span<const std::uint8_t>(small_font_block), &small_font()},
          std::pair{std::span<const std::uint8_t>(large_font_block), &large_font()}}) {
        const std::vector<std::uint8_t> codes = glyph_order();
        for (std::size_t a = 0; a < codes.size(); ++a)
            for (std::size_t b = a + 1; b < codes.size(); ++b) {
                if (codes[a] == ' ' || codes[b] == ' ') continue;
                EXPECT_NE(ink_of(record(block, *font, codes[a]), font->height),
                          ink_of(record(block, *font, codes[b]), font->height))
                    << "font of height " << font->height << ": " << name(codes[a]) << " and "
                    << name(codes[b]);
            }
    }
}

TEST(font_data, large_font_glyph_classes_occupy_their_rows) {
    const placement table[] = {
        {"capital", "ABCDEFGHIJKLMNOPRSTUVWXYZ", {7, 23}, 0, {}},
        {"digit", "0123456789", {6, 23}, 0, {}},
        {"ascender", "bdfhkli", {6, 23}, 0, {}},
        {"tall descender", "j", {6, 28}, 0, {}},
        {"x-height", "acemnorsuvwxz", {11, 23}, 0, {}},
        {"descender", "gpqy", {11, 28}, 0, {}},
        {"accented capital", "\xC1\xCD\xDB\xD5\xDC\xD6\xDA\xD3\xC9", {7, 23}, 6, extent{0, 5}},
        {"accented small", "\xE1\xED\xFB\xF5\xFC\xF6\xFA\xF3\xE9", {11, 23}, 10, extent{5, 9}},
    };
    check_placements(large_font_block, large_font(), table);
    EXPECT_EQ(ink_rows(record(large_font_block, large_font(), '_'), 0, 32), (extent{30, 32}));
    EXPECT_EQ(ink_rows(record(large_font_block, large_font(), 'Q'), 0, 32)->first, 7);
    EXPECT_LE(ink_rows(record(large_font_block, large_font(), 'Q'), 0, 32)->last, 28);
    for (const std::uint8_t code : {0xC1, 0xCD, 0xDB, 0xD5, 0xDA, 0xD3, 0xC9})
        EXPECT_TRUE(row_has_ink(record(large_font_block, large_font(), code), 0)) << name(code);
}

// The name presentation draws the large font with the pen at row -4, so of an accented
// capital's accent rows 0 to 5 only rows 4 and 5 reach the panel: its marks must be
// there, as many as the accent has, each apart from the other.
TEST(font_data, large_accents_put_their_marks_in_the_two_rows_that_reach_the_panel) {
    const struct {
        const char* codes;
        int marks;
    } table[] = {
        {"\xC1\xC9\xCD\xD3\xDA", 1}, // the acute: A, E, I, O, U
        {"\xD6\xDC", 2},             // the umlaut's two dots: O, U
        {"\xD5\xDB", 2},             // the double acute's two strokes: O, U
    };
    for (const auto& accent : table)
        for (const char* c = accent.codes; *c != '\0'; ++c) {
            const glyph_record& g = record(large_font_block, large_font(), static_cast<std::uint8_t>(*c));
            // In two rows, ink that touches (corners included) is a run of inked columns.
            int marks = 0;
            bool in_mark = false;
            for (std::uint32_t k = 0; k < g.width; ++k) {
                const bool inked = ink(g, 4, k) || ink(g, 5, k);
                if (inked && !in_mark) ++marks;
                in_mark = inked;
            }
            EXPECT_EQ(marks, accent.marks) << name(static_cast<std::uint8_t>(*c));
        }
}

TEST(font_data, large_glyphs_sit_roughly_centred_in_their_columns) {
    for (const std::uint8_t code : glyph_order()) {
        const glyph_record& g = record(large_font_block, large_font(), code);
        int first = -1, last = -1;
        for (std::uint32_t k = 0; k < g.width; ++k)
            if (column_has_ink(g, 33, k)) {
                if (first < 0) first = int(k);
                last = int(k);
            }
        if (first < 0) continue; // the space
        const int left = first;
        const int right = int(g.width) - 1 - last;
        EXPECT_LE(std::abs(left - right), 3) << name(code) << " margins " << left << " and " << right;
    }
}

} // namespace
} // namespace show
