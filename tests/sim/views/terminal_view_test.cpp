// The terminal view's screens, read back through a small model of a terminal: the board
// in half blocks, scaled by whole cells and centred, the key line under it.
#include "views/terminal_view.h"

#include "host/led_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace glowgrid;

// A colour as a cell has it; -1 throughout for the terminal's own.
struct rgb {
    int red = -1, green = -1, blue = -1;
    bool operator==(const rgb&) const = default;
};

struct cell {
    std::string glyph = " ";
    rgb upper; // foreground: the upper half of a half block
    rgb lower; // background: the lower half
};

// What a terminal of columns × rows shows after the text it is given, from a blank screen
// with the cursor at the top left. It knows what the view sends (colours, clearing,
// moving right, going home, new lines as the terminal's output settings turn them into a
// carriage return and a line feed) and notes anything else, a wrap past the last column
// and a scroll past the last row.
class terminal_model {
public:
    terminal_model(int columns, int rows)
        : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

    void show(const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == '\x1b') {
                i = escape(text, i);
            } else if (text[i] == '\n') {
                if (row_ + 1 >= rows_) problems.push_back("scrolled");
                row_ = std::min(row_ + 1, rows_ - 1);
                column_ = 0;
                ++i;
            } else {
                // One character, all the bytes of its UTF-8 sequence.
                std::size_t end = i + 1;
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
                put(text.substr(i, end - i));
                i = end;
            }
        }
    }

    const cell& cell_at(int column, int row) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }

    // The characters of a row, without the blanks at its end.
    std::string text(int row) const {
        std::string line;
        for (int column = 0; column < columns_; ++column) line += cell_at(column, row).glyph;
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }

    std::vector<std::string> problems;

private:
    cell& at(int column, int row) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }

    void put(const std::string& glyph) {
        if (column_ >= columns_) {
            problems.push_back("wrapped at row " + std::to_string(row_));
            return;
        }
        at(column_, row_) = {glyph, foreground_, background_};
        ++column_;
    }

    void blank(int column, int row) { at(column, row) = {" ", {}, background_}; }

    // Applies the escape sequence at `i`; returns where the text goes on.
    std::size_t escape(const std::string& text, std::size_t i) {
        std::size_t end = i + 2;
        while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
        const std::string body = text.substr(i + 2, end - i - 2);
        const char final = end < text.size() ? text[end] : '?';
        std::vector<int> numbers;
        for (std::size_t at = 0; at <= body.size() && text[i + 1] == '[' && body.find('?') == std::string::npos;) {
            const std::size_t semicolon = std::min(body.find(';', at), body.size());
            numbers.push_back(body.substr(at, semicolon - at).empty() ? 0 : std::stoi(body.substr(at, semicolon - at)));
            at = semicolon + 1;
        }
        const int first = numbers.empty() ? 0 : numbers[0];
        if (final == 'm') {
            for (std::size_t n = 0; n < numbers.size(); ++n) {
                if (numbers[n] == 0) {
                    foreground_ = background_ = {};
                } else if ((numbers[n] == 38 || numbers[n] == 48) && n + 4 < numbers.size() && numbers[n + 1] == 2) {
                    (numbers[n] == 38 ? foreground_ : background_) = {numbers[n + 2], numbers[n + 3], numbers[n + 4]};
                    n += 4;
                } else {
                    problems.push_back("colour code " + body);
                }
            }
        } else if (final == 'K') {
            for (int column = first == 2 ? 0 : column_; column < columns_; ++column) blank(column, row_);
        } else if (final == 'J') {
            for (int column = column_; column < columns_; ++column) blank(column, row_);
            for (int row = row_ + 1; row < rows_; ++row)
                for (int column = 0; column < columns_; ++column) blank(column, row);
        } else if (final == 'C') {
            column_ = std::min(column_ + std::max(first, 1), columns_ - 1);
        } else if (final == 'H' && numbers.size() <= 1 && first == 0) {
            row_ = column_ = 0;
        } else {
            problems.push_back("sequence " + body + final);
        }
        return end + 1;
    }

    int columns_, rows_;
    std::vector<cell> cells_;
    int column_ = 0, row_ = 0;
    rgb foreground_, background_;
};

// The cell colour of panel level v, red or blue.
rgb shade(std::uint8_t v, bool blue) {
    const long level = std::lround(led_level(v) * 255.0f);
    return blue ? rgb{0, 0, static_cast<int>(level)} : rgb{static_cast<int>(level), 0, 0};
}

TEST(terminal_view, the_board_takes_whole_cells_as_large_as_the_terminal_allows) {
    struct scale_case {
        int columns, rows, scale;
    };
    const scale_case cases[] = {
        {24, 13, 1}, {80, 24, 1}, {47, 25, 1}, {48, 24, 1}, {48, 25, 2}, {200, 60, 4},
        {1000, 13, 1}, {48, 1000, 2}, {23, 40, 0}, {80, 12, 0},
    };
    for (const scale_case& c : cases)
        EXPECT_EQ(terminal_scale(c.columns, c.rows), c.scale) << c.columns << "x" << c.rows;
}

// Every LED fills its block of scale × scale half cells in its own colour, the board in
// the middle of the terminal with the key line under it, and nothing else on the screen.
TEST(terminal_view, a_screen_shows_the_board_scaled_and_centred_with_its_keys_under_it) {
    show::panel_frame panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((i * 7 + i / 24) % 64);
    struct screen_case {
        int columns, rows;
        bool paused, blue;
        int left, top; // where the board's first cell lands
        const char* keys;
    };
    const screen_case cases[] = {
        {80, 24, false, false, 28, 5, "Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen"},
        {200, 60, false, true, 52, 5,
         "glowgrid: Q or Esc quits, C colour, S skips 1 s, P pauses, N steps while paused, F11 full screen"},
        {200, 60, true, false, 52, 5,
         "paused: P resumes, N steps one tick, S skips 1 s, C colour, Q or Esc quits, F11 full screen"},
        {24, 13, false, false, 0, 0, "Q C S P N F11"},
        {24, 13, true, false, 0, 0, "paused: P N S C Q F11"},
        {81, 30, true, false, 16, 2, "paused: P resume, N step, S skip 1 s, C colour, Q/Esc quit, F11 full screen"},
        {50, 100, false, false, 1, 37, "Q quit C colour S skip P pause N step F11"},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + (c.paused ? " paused" : ""));
        const int scale = terminal_scale(c.columns, c.rows);
        terminal_model terminal(c.columns, c.rows);
        terminal.show(terminal_screen(panel, c.blue ? 0.0f : 1.0f, c.blue ? 1.0f : 0.0f, c.paused, c.columns, c.rows));
        EXPECT_EQ(terminal.problems, std::vector<std::string>{});
        const int width = 24 * scale;
        const int height = 12 * scale;
        // Centred: the margins on either side differ by one cell at most, and so do the
        // ones above the board and below its key line.
        EXPECT_LE(std::abs((c.columns - width - c.left) - c.left), 1);
        EXPECT_LE(std::abs((c.rows - height - 1 - c.top) - c.top), 1);
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                const cell& shown = terminal.cell_at(column, row);
                const int x = column - c.left;
                const int y = row - c.top;
                if (x >= 0 && x < width && y >= 0 && y < height) {
                    const std::size_t led = static_cast<std::size_t>(24 * (2 * y / scale) + x / scale);
                    const std::size_t below = static_cast<std::size_t>(24 * ((2 * y + 1) / scale) + x / scale);
                    ASSERT_EQ(shown.glyph, "\u2580") << "at " << column << ", " << row;
                    ASSERT_EQ(shown.upper, shade(panel[led], c.blue)) << "at " << column << ", " << row;
                    ASSERT_EQ(shown.lower, shade(panel[below], c.blue)) << "at " << column << ", " << row;
                } else if (row != c.top + height) {
                    ASSERT_EQ(shown.glyph, " ") << "at " << column << ", " << row;
                    ASSERT_EQ(shown.lower, rgb{}) << "at " << column << ", " << row;
                }
            }
        }
        // The key line in the middle under the board, in the terminal's own colours.
        const std::string keys = terminal.text(c.top + height);
        EXPECT_EQ(keys.substr(keys.find_first_not_of(' ')), c.keys);
        EXPECT_LE(std::abs(static_cast<int>(keys.find_first_not_of(' ') * 2 + std::string(c.keys).size()) - c.columns), 1);
        EXPECT_EQ(terminal.cell_at(static_cast<int>(keys.find_first_not_of(' ')), c.top + height).upper, rgb{});
    }
}

// Drawn over whatever the terminal showed, a screen leaves nothing of it: every line is
// cleared before it is drawn and what lies below is cleared too.
TEST(terminal_view, a_screen_leaves_nothing_of_what_was_there) {
    show::panel_frame panel{};
    panel[0] = 63;
    const std::string filler(200, 'x');
    for (bool paused : {false, true}) {
        for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{200, 60}, std::pair{80, 12}, std::pair{8, 3}}) {
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
            terminal_model clean(columns, rows);
            terminal_model written_over(columns, rows);
            std::string junk = "\x1b[48;2;9;9;9m";
            for (int row = 0; row < rows; ++row) junk += filler.substr(0, static_cast<std::size_t>(columns)) + (row + 1 < rows ? "\n" : "");
            written_over.show(junk + "\x1b[H");
            const std::string screen = terminal_screen(panel, 1, 0, paused, columns, rows);
            clean.show(screen);
            written_over.show(screen);
            for (int row = 0; row < rows; ++row) {
                EXPECT_EQ(written_over.text(row), clean.text(row)) << "row " << row;
                for (int column = 0; column < columns; ++column)
                    ASSERT_EQ(written_over.cell_at(column, row).lower, clean.cell_at(column, row).lower) << column << ", " << row;
            }
        }
    }
}

TEST(terminal_view, a_terminal_smaller_than_the_view_gets_one_line_that_never_wraps) {
    show::panel_frame panel{};
    struct small_case {
        int columns, rows;
        const char* says;
    };
    const small_case cases[] = {
        {80, 12, "glowgrid: the terminal is 80x12; the board needs 24x13"},
        {23, 40, "too small: 24x13"},
        {40, 5, "terminal 40x5, needs 24x13"},
        {8, 3, "too sma"},
    };
    for (const small_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        terminal_model terminal(c.columns, c.rows);
        terminal.show(terminal_screen(panel, 1, 0, false, c.columns, c.rows));
        EXPECT_EQ(terminal.problems, std::vector<std::string>{});
        EXPECT_EQ(terminal.text(0), c.says);
        for (int row = 1; row < c.rows; ++row) EXPECT_EQ(terminal.text(row), "");
    }
}

} // namespace
