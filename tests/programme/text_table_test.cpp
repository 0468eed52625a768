/*
 * Pins the borders of the ranges that turn a drawn number into a text, with 99 still giving entry
 * 0 and 100 entry 1, and checks each text for three blanks at one end.
 */
#include "programme/text_table.h"

#include <gtest/gtest.h>

#include <string_view>

namespace show {
namespace {

TEST(text_table, draws_pick_the_entry_whose_range_holds_them) {
    const struct {
        std::uint32_t draw;
        std::size_t entry;
    } table[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {299, 2}, {300, 3}, {339, 3}};
    for (const auto& row : table) EXPECT_EQ(text_table_entry(row.draw), row.entry) << row.draw;
}

TEST(text_table, every_text_begins_or_ends_with_a_blank_stretch) {
    for (const text_entry& e : text_table) {
        const std::string_view text(e.text);
        EXPECT_TRUE(text.starts_with("   ") || text.ends_with("   ")) << text;
    }
}

} // namespace
} // namespace show
