/*
 * Checks the text form of 24 x 24 animations in both directions. Tables of small inputs go through
 * parse_frames: sound ones are compared by frame count and by the first row of the last frame,
 * broken ones by the exact message of the input_error. The last test starts from levels instead,
 * writes them with format_frames and parses the result, so the writer is held to what the reader
 * accepts.
 */
#include "imagepak/frames_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imagepak {
namespace {

// A frame of 24 rows: row y is `rows[y]` when given, else 24 dots.
std::string frame(const std::vector<std::string>& rows = {}) {
    std::string out;
    // A given row is used as it is, whatever its length. An empty string therefore makes a blank
    // line, not a row of dots, and a frame after it starts one line later; some of the broken
    // cases rely on this.
    for (std::size_t y = 0; y < frame_side; ++y) out += (y < rows.size() ? rows[y] : std::string(24, '.')) + "\n";
    return out;
}

// The levels of all frames lie in one array, row after row, so frame f starts at f * frame_pixels:
// frame 1 has its first row at 576 to 599. f must be below the frame count, or the range runs past
// the end.
std::vector<std::uint8_t> levels_of_first_row(const animation& a, std::size_t f) {
    return {a.levels.begin() + static_cast<std::ptrdiff_t>(f * frame_pixels),
            a.levels.begin() + static_cast<std::ptrdiff_t>(f * frame_pixels + frame_side)};
}

TEST(frames_text, reads_frames_legends_holds_and_comments) {
    const std::string all_default = ".19azAZ*@...............";
    struct good_case {
        const char* name;
        std::string text;
        std::size_t frames;
        std::vector<std::uint8_t> first_row_of_last; // levels of row 0 of the last frame
    };
    // '.' is 0, digits are their own value, a to z are 10 to 35, A to Z are 36 to 61, '*' is 62
    // and '@' is 63. The row tests both ends of each range and fills up with dots.
    const std::vector<std::uint8_t> defaults{0, 1, 9, 10, 35, 36, 61, 62, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The count includes held ticks: "hold 3" and one more frame give 3 + 1 = 4. In the comment
    // case, 25 is the offset just after the first row, 24 characters and a line break. In the
    // legend case '#' stands second in the row, where it is a level and not the start of a
    // comment.
    const good_case cases[] = {
        {"default legend", frame({all_default}), 1, defaults},
        {"carriage returns and surrounding blank lines", "\r\n\n" + [&] {
             std::string f = frame({all_default});
             std::string out;
             for (char c : f) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return out;
         }() + "\n \t\n",
         1, defaults},
        {"comments anywhere, also inside a frame", "# title\n" + frame({all_default}).insert(25, "# between rows\n") + "#end",
         1, defaults},
        {"several blank lines between frames", frame() + "\n\n\n" + frame({all_default}), 2, defaults},
        {"legend overrides and adds", "legend . 5\nlegend # 40\nlegend a 63\n" + frame({".#a" + std::string(21, '.')}), 1,
         {5, 40, 63, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"hold repeats the next frame only", "hold 3\n" + frame() + "\n" + frame({all_default}), 4, defaults},
        {"a legend between frames applies from there on", frame() + "\nlegend 1 50\n\n" + frame({"1" + std::string(23, '.')}),
         2, {50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const good_case& c : cases) {
        SCOPED_TRACE(c.name);
        const animation a = parse_frames(c.text, "t.frames");
        // Has to stop the case on a mismatch, because the next line indexes the last expected
        // frame.
        ASSERT_EQ(a.frame_count(), c.frames);
        EXPECT_EQ(levels_of_first_row(a, c.frames - 1), c.first_row_of_last);
    }
}

TEST(frames_text, names_file_and_line_of_every_mistake) {
    const std::string short_frame = [] {
        std::string out;
        for (int y = 0; y < 23; ++y) out += std::string(24, '.') + "\n";
        return out;
    }();
    struct bad_case {
        std::string text;
        std::string message;
    };
    // Lines and columns count from 1. A frame with too few rows is reported at its first line, one
    // with too many at the first extra row. A hold with no frame after it is reported at its own
    // line: 24 rows and a blank line put it on 26.
    const bad_case cases[] = {
        {"", "t.frames: no frames (a frame is 24 lines of 24 characters)"},
        {"# only a comment\n", "t.frames: no frames (a frame is 24 lines of 24 characters)"},
        {"\n" + short_frame + "\n", "t.frames:2: frame has 23 rows; frames are 24 x 24"},
        {frame() + std::string(24, '.') + "\n", "t.frames:25: frame of line 1 has more than 24 rows; frames are 24 x 24, "
                                                "separated by blank lines"},
        {frame({std::string(25, '.')}), "t.frames:1: row has 25 characters; frames are 24 x 24"},
        {frame({"", std::string(23, '.')}), "t.frames:2: row has 23 characters; frames are 24 x 24"},
        {frame({"", "", "...!" + std::string(20, '.')}), "t.frames:3: column 4: '!' is not in the legend"},
        {frame({std::string(23, '.') + "\t"}), "t.frames:1: column 24: byte 0x09 is not in the legend"},
        {"legend ab 3\n", "t.frames:1: legend needs one character and a level 0..63, as in 'legend x 40'"},
        {"legend x 64\n", "t.frames:1: legend needs one character and a level 0..63, as in 'legend x 40'"},
        {"legend x\n", "t.frames:1: legend needs one character and a level 0..63, as in 'legend x 40'"},
        {"legend \x7f 3\n", "t.frames:1: legend character byte 0x7F is not printable ASCII"},
        {"hold 0\n" + frame(), "t.frames:1: hold needs a number of ticks of at least 1, as in 'hold 12'"},
        {"hold -2\n" + frame(), "t.frames:1: hold needs a number of ticks of at least 1, as in 'hold 12'"},
        {"hold 2\nhold 3\n" + frame(), "t.frames:2: a second hold before one frame (the first is on line 1)"},
        {frame() + "\nhold 2\n", "t.frames:26: hold 2 is not followed by a frame"},
        {std::string(24, '.') + "\nhold 2\n", "t.frames:2: 'hold' inside a frame (rows 1 so far); put it before the "
                                              "frame, after a blank line"},
        {std::string(24, '.') + "\nlegend x 1\n", "t.frames:2: 'legend' inside a frame (rows 1 so far); put it before "
                                                  "the frame, after a blank line"},
        {"hold 4294967295\n" + frame(), "t.frames:1: the image grows past 10000 frames, the most one image may hold"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse_frames(c.text, "t.frames");
            // Reached only when the text was accepted; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(frames_text, writing_and_reading_back_gives_the_same_frames) {
    animation a;
    for (int f = 0; f < 5; ++f) {
        // Frames 0 to 2 are equal, while 3 and 4 are each shifted by their number and differ from
        // all others, so the runs are 3, 1 and 1. The remainder by 64 keeps levels within 0 to 63
        // and uses each of them, so the writer needs a character for every level.
        for (std::size_t q = 0; q < frame_pixels; ++q)
            a.levels.push_back(static_cast<std::uint8_t>(f < 3 ? (q * 7) % 64 : (q + static_cast<std::size_t>(f)) % 64));
    }
    const std::string text = format_frames(a, "test");
    EXPECT_NE(text.find("hold 3\n"), std::string::npos); // the three equal frames in one
    EXPECT_EQ(parse_frames(text, "t.frames").levels, a.levels);

    // A comment from a name that holds a line break stays one comment line.
    const std::string named = format_frames(a, "x\n....\rb");
    // The line break and the carriage return are written out as \x0A and \x0D. Left as they are,
    // the "...." would stand on a line of its own and be read as a row of four characters.
    EXPECT_EQ(named.substr(0, named.find('\n') + 1), "# x\\x0A....\\x0Db\n");
    EXPECT_EQ(parse_frames(named, "t.frames").levels, a.levels);
}

} // namespace
} // namespace imagepak
