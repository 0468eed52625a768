// The terminal view's picture: two LEDs to a character cell, 24-bit colour.
#include "views/terminal_view.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace glowgrid;

// The board's text split into rows, and each row into its 24 cells (colour codes and the
// half block), without the reset that ends every row.
std::vector<std::vector<std::string>> cells_of(const std::string& board) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < board.size()) {
        const std::size_t end = board.find('\n', start);
        std::string row = board.substr(start, end - start);
        start = end + 1;
        EXPECT_EQ(row.substr(row.size() - 4), "\x1b[0m");
        row.resize(row.size() - 4);
        std::vector<std::string> cells;
        std::size_t cell = 0;
        for (std::size_t at = row.find("\u2580"); at != std::string::npos; at = row.find("\u2580", cell)) {
            cells.push_back(row.substr(cell, at + 3 - cell));
            cell = at + 3;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(terminal_view, each_cell_shows_an_led_over_the_one_below_it) {
    show::panel_frame panel{};
    panel[0] = 63;   // top left, upper half of the first cell
    panel[24] = 47;  // below it, lower half
    panel[23] = 16;  // top right
    panel[575] = 32; // bottom right, lower half of the last cell
    struct colour_case {
        float red, blue;
        const char* first_cell;
        const char* top_right;
        const char* last_cell;
    };
    const colour_case cases[] = {
        {1, 0, "\x1b[38;2;252;0;0m\x1b[48;2;204;0;0m\u2580", "\x1b[38;2;112;0;0m\x1b[48;2;64;0;0m\u2580",
         "\x1b[38;2;64;0;0m\x1b[48;2;159;0;0m\u2580"},
        {0, 1, "\x1b[38;2;0;0;252m\x1b[48;2;0;0;204m\u2580", "\x1b[38;2;0;0;112m\x1b[48;2;0;0;64m\u2580",
         "\x1b[38;2;0;0;64m\x1b[48;2;0;0;159m\u2580"},
    };
    for (const colour_case& c : cases) {
        const auto rows = cells_of(terminal_board(panel, c.red, c.blue));
        ASSERT_EQ(rows.size(), 12u);
        for (const auto& row : rows) ASSERT_EQ(row.size(), 24u);
        EXPECT_EQ(rows[0][0], c.first_cell);
        EXPECT_EQ(rows[0][23], c.top_right);
        EXPECT_EQ(rows[11][23], c.last_cell);
    }
}

} // namespace
