// The terminal view's picture: two LEDs to a character cell, 24-bit colour.
#include "views/terminal_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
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

// The text of a screen as a terminal shows it: escape sequences dropped, one string per line.
std::vector<std::string> visible_lines(const std::string& screen) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b') {
            ++i; // '[' then parameters up to the final letter
            while (i + 1 < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i + 1]))) ++i;
            ++i;
        } else if (screen[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += screen[i];
        }
    }
    return lines;
}

// Characters as a terminal counts them: the half block is one.
std::size_t width_of(const std::string& line) {
    std::size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(terminal_view, a_screen_clears_every_line_to_its_end_and_never_wraps) {
    show::panel_frame panel{};
    struct screen_case {
        int columns, rows;
        bool paused;
        std::vector<std::string> says; // the visible lines after the board, or the one line
    };
    const screen_case cases[] = {
        {80, 30, false, {" glowgrid: Q quits, C colour, S skip 1 s, P pause"}},
        {80, 30, true, {" paused: P resumes, N steps one tick"}},
        {24, 13, false, {" glowgrid: Q quits, C co"}},
        {80, 12, false, {"glowgrid: the terminal is 80x12; the board needs 24x13"}},
        {23, 40, false, {"too small: 24x13"}},
        {40, 5, false, {"terminal 40x5, needs 24x13"}},
        {8, 3, true, {"too sma"}},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const std::string screen = terminal_screen(panel, 1, 0, c.paused, c.columns, c.rows);
        const auto lines = visible_lines(screen);
        const bool fits = c.columns >= 24 && c.rows >= 13;
        ASSERT_EQ(lines.size(), fits ? 13u : 1u);
        for (const std::string& line : lines) EXPECT_LE(width_of(line), static_cast<std::size_t>(c.columns));
        EXPECT_EQ(lines.back(), c.says.front());
        // Each line ends by clearing what an earlier, longer one left, and so does the screen.
        if (fits) {
            EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 12);
        }
        for (std::size_t at = screen.find('\n'); at != std::string::npos; at = screen.find('\n', at + 1))
            EXPECT_EQ(screen.substr(at - 3, 3), "\x1b[K");
        EXPECT_EQ(screen.substr(screen.size() - 3), "\x1b[J");
    }
}

} // namespace
