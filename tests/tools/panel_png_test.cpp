// The pictures of panel frames: each look draws a level as it promises, the board look
// with the 3-D board's colours and its glow, which stays inside its frame.
#include "panel_png.h"

#include "host_io/picture_colour.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int pitch = 12;
constexpr int gap = 6;

struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The frames drawn one beside the other in `look`, read back.
picture drawn(const std::vector<show::panel_frame>& frames, panel_png::led_look look) {
    const std::string file = ::testing::TempDir() + "panel-png-" + std::to_string(getpid()) + ".png";
    const std::string error =
        panel_png::write_frames(file, frames, {static_cast<int>(frames.size()), pitch, gap, look});
    EXPECT_EQ(error, "");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    picture p;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return p;
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr);
    std::filesystem::remove(file);
    return p;
}

// The pixel just right of and below the centre of LED (row, column) of frame `f`.
int centre_x(int f, int column) { return gap + f * (24 * pitch + gap) + column * pitch + pitch / 2; }
int centre_y(int row) { return gap + row * pitch + pitch / 2; }

show::panel_frame one_lit(std::uint8_t level) {
    show::panel_frame frame{};
    frame[12 * 24 + 12] = level;
    return frame;
}

TEST(panel_png, each_look_draws_a_level_as_it_promises) {
    struct level_case {
        std::uint8_t level;
        int board_red; // the 3-D board's body: 0.25 + v·3/256 of full red
    };
    const level_case cases[] = {{0, 64}, {20, 124}, {47, 204}, {48, 207}};
    for (const level_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        const picture board = drawn({one_lit(c.level)}, panel_png::led_look::board);
        EXPECT_EQ(board.at(centre_x(0, 12), centre_y(12)), (std::array<int, 3>{c.board_red, 0, 0}));
        // Up to 48 nothing glows: between the bodies the board is black.
        EXPECT_EQ(board.at(centre_x(0, 12) + pitch / 2, centre_y(12)), (std::array<int, 3>{0, 0, 0}));

        const picture shown = drawn({one_lit(c.level)}, panel_png::led_look::picture);
        const glowgrid::picture_rgb colour = glowgrid::picture_colour_of(c.level);
        EXPECT_EQ(shown.at(centre_x(0, 12), centre_y(12)), (std::array<int, 3>{colour.r, colour.g, colour.b}));
    }
}

TEST(panel_png, on_the_board_a_bright_led_glows_round_its_body_within_its_frame) {
    const picture lone = drawn({one_lit(49), one_lit(63)}, panel_png::led_look::board);
    const auto red = [&](int f, int dx, int dy) { return lone.at(centre_x(f, 12) + dx, centre_y(12) + dy)[0]; };
    // The glow begins above 48 and grows to 63, whose body it saturates.
    EXPECT_GT(red(0, pitch / 2, 0), 0);
    EXPECT_GT(red(1, pitch / 2, 0), red(0, pitch / 2, 0));
    EXPECT_EQ(red(1, 0, 0), 255);
    // It spills past its own square into the dark round it, as far as the board's sprite
    // reaches (0.62 of the pitch from the centre), short of the neighbours' bodies.
    EXPECT_GT(red(1, pitch / 2, 0), 0); // the first pixel past its square
    EXPECT_GT(red(1, 0, -pitch / 2 - 1), 0);
    EXPECT_EQ(red(1, pitch * 2 / 3, 0), 0);
    EXPECT_EQ(red(1, pitch, 0), 64);
    EXPECT_EQ(lone.at(centre_x(1, 12) + pitch / 2, centre_y(12))[1], 0); // red only

    // A frame of bright LEDs keeps its glow inside: the grey round it stays grey.
    show::panel_frame bright{};
    bright.fill(63);
    const picture full = drawn({bright}, panel_png::led_look::board);
    for (const int x : {0, gap - 1, gap + 24 * pitch, full.width - 1})
        EXPECT_EQ(full.at(x, centre_y(5)), (std::array<int, 3>{48, 48, 48})) << x;
    for (const int y : {0, gap - 1, gap + 24 * pitch})
        EXPECT_EQ(full.at(centre_x(0, 5), y), (std::array<int, 3>{48, 48, 48})) << y;
    EXPECT_GT(full.at(gap, centre_y(5))[0], 0); // the edge LEDs' glow reaches the frame's edge
}

} // namespace
