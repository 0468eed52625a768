/*
 * Checks how the 24 x 24 positions of a picture are turned into LED numbers, from the parameters
 * of an output URL and from a map file. Query text goes through the real URL parser and then
 * wiring_from_settings, and the result is compared with landings worked out by hand. Map text
 * comes from one generator whose good output is edited to carry a comment, a gap or a fault, then
 * goes to parse_wiring_map directly, or to load_wiring by way of a file under /tmp. Both routes
 * fill a wiring_map, whose led array is read row by row from the top left.
 */
#include "outputs/wiring.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace glowgrid {
namespace {

// Row and column count from 0 at the picture's top left; led is the expected number along the
// chain, also from 0.
struct landing {
    int row;
    int column;
    int led;
};

struct wiring_case {
    const char* name;
    const char* parameters; // as in a URL's query
    std::vector<landing> leds; // the four corners (top left, top right, bottom left, bottom right) and some inner LEDs
};

// The scheme and host only make the query a complete URL for the parser. EXPECT is used because
// gtest's ASSERT macros cannot return from a function with a value, so a refused query is reported
// and its settings are still returned.
wiring_settings wiring_of(const char* parameters) {
    output_settings s;
    std::string why;
    EXPECT_TRUE(parse_output_url(std::string("ddp://h?") + parameters, s, why)) << why;
    return s.wiring;
}

// Where the corners and a few inner LEDs of the picture land for each way of wiring.
TEST(wiring, each_mode_puts_the_corners_and_inner_leds_where_the_chain_runs) {
    // Two worked examples. In the serpentine tiles, row 9, column 8 lies in the middle tile; the
    // second row of tiles runs right to left, so that is tile 4, starting at 4 * 64 = 256, and its
    // second row runs backwards, giving 256 + 15 = 271. With mirror and rotate together the order
    // matters: the top left is first mirrored to the top right, then turned to the bottom right,
    // LED 575; turning first would give 0.
    const std::vector<wiring_case> cases = {
        {"rows from the top left", "first=top-left",
         {{0, 0, 0}, {0, 23, 23}, {23, 0, 552}, {23, 23, 575}, {1, 0, 24}, {5, 7, 127}}},
        {"zig-zag rows", "zigzag=yes", {{0, 0, 0}, {0, 23, 23}, {23, 0, 575}, {23, 23, 552}, {1, 0, 47}, {1, 23, 24}}},
        {"rows from the top right", "first=top-right", {{0, 0, 23}, {0, 23, 0}, {23, 0, 575}, {23, 23, 552}, {2, 20, 51}}},
        {"columns", "runs=columns", {{0, 0, 0}, {0, 23, 552}, {23, 0, 23}, {23, 23, 575}, {0, 1, 24}, {3, 2, 51}}},
        {"zig-zag columns from the bottom left", "first=bottom-left&runs=columns&zigzag=yes",
         {{0, 0, 23}, {0, 23, 552}, {23, 0, 0}, {23, 23, 575}, {23, 1, 47}, {0, 1, 24}}},
        {"zig-zag rows from the bottom right", "first=bottom-right&zigzag=yes",
         {{0, 0, 552}, {0, 23, 575}, {23, 0, 23}, {23, 23, 0}, {22, 23, 47}}},
        {"turned 90 degrees", "rotate=90", {{0, 0, 23}, {0, 23, 575}, {23, 0, 0}, {23, 23, 552}, {1, 0, 22}}},
        {"turned 180 degrees", "rotate=180", {{0, 0, 575}, {0, 23, 552}, {23, 0, 23}, {23, 23, 0}}},
        {"turned 270 degrees", "rotate=270", {{0, 0, 552}, {0, 23, 0}, {23, 0, 575}, {23, 23, 23}}},
        {"mirrored left to right", "mirror=horizontal", {{0, 0, 23}, {0, 23, 0}, {23, 0, 575}, {23, 23, 552}}},
        {"mirrored top to bottom", "mirror=vertical", {{0, 0, 552}, {0, 23, 575}, {23, 0, 0}, {23, 23, 23}}},
        {"mirrored, then turned", "mirror=horizontal&rotate=90", {{0, 0, 575}, {0, 23, 23}, {23, 0, 552}, {23, 23, 0}}},
        // The common build: 3 x 3 tiles of 8 x 8, each a zig-zag from its top left, the
        // tiles themselves in zig-zag rows.
        {"3 x 3 serpentine 8 x 8 tiles", "tiles=3x3&zigzag=yes",
         {{0, 0, 0}, {0, 23, 135}, {23, 0, 447}, {23, 23, 568}, {1, 0, 15}, {0, 8, 64}, {8, 0, 320}, {9, 8, 271},
          {8, 23, 199}, {16, 0, 384}}},
        {"3 x 3 tiles in columns, not zig-zag", "tiles=3x3&tile-runs=columns&tile-zigzag=no",
         {{0, 0, 0}, {0, 23, 391}, {23, 0, 184}, {23, 23, 575}, {8, 0, 64}, {0, 8, 192}}},
        {"2 x 3 tiles of 12 x 8", "tiles=2x3", {{0, 0, 0}, {0, 23, 107}, {23, 0, 468}, {23, 23, 575}, {0, 12, 96}}},
    };
    for (const wiring_case& c : cases) {
        const wiring_map map = wiring_from_settings(wiring_of(c.parameters));
        EXPECT_EQ(map.led_count, 576) << c.name;
        // Positions are numbered row by row, so row 5, column 7 is entry 24 * 5 + 7 = 127.
        for (const landing& l : c.leds)
            EXPECT_EQ(map.led[static_cast<std::size_t>(24 * l.row + l.column)], l.led)
                << c.name << ": row " << l.row << ", column " << l.column;
        // Every mode is a one-to-one chain over all 576 LEDs.
        EXPECT_EQ(std::set<int>(map.led.begin(), map.led.end()).size(), 576u) << c.name;
    }
}

std::string map_text(int leds_per_row, int rows, int first_led) {
    std::string text = "# a map\n\n";
    int led = first_led;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < leds_per_row; ++column) text += std::to_string(led++) + (column + 1 < leds_per_row ? " " : "");
        text += "\r\n";
    }
    return text;
}

TEST(wiring, a_map_file_gives_each_position_its_led) {
    std::string text = map_text(24, 24, 0);
    // No LED at the top left: -1 (the first number) leaves it out.
    text.replace(text.find("0 1 2"), 1, "-1");
    wiring_map map;
    std::string why;
    ASSERT_TRUE(parse_wiring_map(text, map, why)) << why;
    EXPECT_EQ(map.led[0], -1);
    EXPECT_EQ(map.led[1], 1);
    EXPECT_EQ(map.led[575], 575);
    // The count is the highest LED number plus one, not the number of positions in use: leaving
    // LED 0 out still gives 576.
    EXPECT_EQ(map.led_count, 576);

    // A comment may follow the numbers on their line, or stand alone, indented or not.
    std::string commented = map_text(24, 24, 0);
    // Replacing zero characters inserts, here before the line end of the top row. The next edit
    // does the same to the second row, whose end comes just before 48.
    commented.replace(commented.find("\r\n"), 0, " # the top row, left to right");
    commented.replace(commented.find("\r\n48 "), 0, "\t#tabbed");
    // Past the first CRLF is the start of the second row, so this becomes a line of its own,
    // ending in a bare LF among the CRLF rows.
    commented.insert(commented.find("\r\n") + 2, "   # between the rows\n");
    wiring_map with_comments;
    ASSERT_TRUE(parse_wiring_map(commented, with_comments, why)) << why;
    // Default settings run in plain rows from the top left, the same chain as numbers counting up
    // from 0, so equality shows that the comments changed nothing.
    EXPECT_EQ(with_comments.led, wiring_from_settings({}).led);

    char path[] = "/tmp/wiring_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is closed at the end of the statement, so the whole map is on disk
    // before load_wiring reads it.
    std::ofstream(path) << map_text(24, 24, 100);
    wiring_settings w;
    w.map_file = path;
    ASSERT_TRUE(load_wiring(w, map, why)) << why;
    EXPECT_EQ(map.led[0], 100);
    // Numbers from 100 end at 100 + 575 = 675, so the chain is counted as 676 LEDs although the
    // first 100 show no position.
    EXPECT_EQ(map.led_count, 676);
    std::remove(path);
    // Same settings, but the file is now gone: the load must fail and give the reason.
    EXPECT_FALSE(load_wiring(w, map, why));
    EXPECT_NE(why.find("parameter map: cannot read"), std::string::npos) << why;
}

// A map file is read only when it is a regular file of at most 64 KiB: a device that
// never ends, a FIFO that nobody writes or a folder is refused at once, unread, and a
// file that is too long is not read past its limit.
TEST(wiring, a_map_that_is_not_a_small_regular_file_is_refused_unread) {
    // The process number keeps test processes running at the same time out of each other's folder.
    const std::string folder = "/tmp/wiring_files_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const std::string fifo = folder + "/fifo";
    // An ordinary blocking open of a FIFO for reading waits for a writer, and none ever comes
    // here, so a loader that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string long_map = folder + "/long.map";
    // The padding is one comment line and the map after it is valid, so only the size can be
    // refused: padding, newline and map come to 65538 bytes, two over 64 KiB.
    std::ofstream(long_map) << std::string(64 * 1024 - map_text(24, 24, 0).size() + 1, '#') << "\n" << map_text(24, 24, 0);
    const struct {
        std::string file;
        std::string said;
    } cases[] = {
        {"/dev/zero", "parameter map: cannot read '/dev/zero': not a regular file"},
        {fifo, "parameter map: cannot read '" + fifo + "': not a regular file"},
        {folder, "parameter map: cannot read '" + folder + "': not a regular file"},
        {long_map, "parameter map: cannot read '" + long_map + "': more than 64 KiB, the most a map file may have"},
    };
    for (const auto& c : cases) {
        wiring_settings w;
        w.map_file = c.file;
        wiring_map map;
        std::string why;
        EXPECT_FALSE(load_wiring(w, map, why)) << c.file;
        EXPECT_EQ(why, c.said);
    }
    std::filesystem::remove_all(folder);
}

TEST(wiring, bad_map_files_are_refused_with_the_line_at_fault) {
    // Each edit below puts a single fault into a good map and keeps 24 numbers or words in every
    // row, so the refusal can only be about that entry.
    const std::string good = map_text(24, 24, 0);
    std::string duplicate = good;
    // The leading space makes the match a whole number, the last in the map; LED 574 just before
    // it is then named twice.
    duplicate.replace(duplicate.find(" 575"), 4, " 574");
    std::string out_of_range = good;
    // 4096 is the first number past the allowed range, as -2 below is the first under -1.
    out_of_range.replace(out_of_range.find(" 575"), 4, " 4096");
    std::string below = good;
    below.replace(below.find("0 1"), 1, "-2");
    std::string word = good;
    word.replace(word.find(" 30 "), 4, " x ");
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {map_text(24, 23, 0), "map has 23 rows"},
        {map_text(24, 25, 0), "more than 24 rows"},
        {map_text(23, 24, 0), "23 numbers; allowed: 24 per line"},
        {map_text(25, 24, 0), "more than 24 numbers"},
        {duplicate, "LED 574 appears twice"},
        {out_of_range, "'4096' is not an LED number; allowed: 0 to 4095, or -1"},
        {below, "'-2' is not an LED number"},
        {word, "'x' is not an LED number"},
        {"", "map has 0 rows"},
    };
    for (const auto& c : cases) {
        wiring_map map;
        std::string why;
        EXPECT_FALSE(parse_wiring_map(c.text, map, why)) << c.says;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    wiring_map map;
    std::string why;
    EXPECT_FALSE(parse_wiring_map(duplicate, map, why));
    EXPECT_EQ(why, "map line 26: LED 574 appears twice; allowed: each LED once");
}

} // namespace
} // namespace glowgrid
