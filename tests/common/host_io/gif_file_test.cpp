// gif_writer: what it writes reads back through giflib as written, rectangles and delays
// included, and a sink that stops taking bytes is reported with where and why.
#include "host_io/gif_file.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<glowgrid::gif_colour, 4> palette{{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};

// Two frames of an 8 x 4 screen: the whole of it, then a 3 x 2 rectangle at (2, 1) taken
// out of a larger buffer 8 indices to a row. False with the writer's reason.
bool write_two_frames(const glowgrid::gif_writer::byte_sink& sink, std::string& why) {
    glowgrid::gif_writer gif;
    std::array<std::uint8_t, 32> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i % 4);
    std::array<std::uint8_t, 32> patch{};
    patch.fill(3);
    return gif.open(sink, 8, 4, palette, why) && gif.add_frame(0, 0, 8, 4, 7, screen, 8, why) &&
           gif.add_frame(2, 1, 3, 2, 65535, std::span(patch).subspan(8 + 2), 8, why) && gif.finish(why);
}

struct gif_bytes {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<gif_bytes*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), in->bytes.size() - in->at);
    std::memcpy(out, in->bytes.data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

TEST(gif_writer, frames_read_back_with_their_rectangles_delays_palette_and_loop) {
    gif_bytes file;
    std::string why;
    ASSERT_TRUE(write_two_frames(
        [&](std::span<const std::uint8_t> bytes, std::string&) {
            file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
            return true;
        },
        why))
        << why;
    int error = 0;
    GifFileType* gif = DGifOpen(&file, &read_bytes, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 8);
    EXPECT_EQ(gif->SHeight, 4);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 4);
    EXPECT_EQ(gif->SColorMap->Colors[3].Blue, 255);
    ASSERT_EQ(gif->ImageCount, 2);
    const SavedImage& second = gif->SavedImages[1];
    EXPECT_EQ((std::array{second.ImageDesc.Left, second.ImageDesc.Top, second.ImageDesc.Width, second.ImageDesc.Height}),
              (std::array{2, 1, 3, 2}));
    EXPECT_TRUE(std::all_of(second.RasterBits, second.RasterBits + 6, [](GifByteType v) { return v == 3; }));
    EXPECT_EQ(gif->SavedImages[0].RasterBits[5], 1);
    GraphicsControlBlock first_timing{}, second_timing{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &first_timing), GIF_OK);
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 1, &second_timing), GIF_OK);
    EXPECT_EQ(first_timing.DelayTime, 7);
    EXPECT_EQ(second_timing.DelayTime, 65535);
    // The looping extension leads the first frame.
    const SavedImage& first = gif->SavedImages[0];
    ASSERT_GE(first.ExtensionBlockCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
    DGifCloseFile(gif, &error);
}

TEST(gif_writer, a_sink_that_stops_taking_bytes_is_named_with_where_it_stopped) {
    // How many bytes the sink takes before it refuses, and what the writer then says.
    std::size_t whole = 0;
    std::string why;
    ASSERT_TRUE(write_two_frames(
        [&](std::span<const std::uint8_t> bytes, std::string&) {
            whole += bytes.size();
            return true;
        },
        why));
    const struct {
        std::size_t taken;
        const char* message;
    } cases[] = {
        {0, "at its screen: disk full"},
        {40, "at frame 1: disk full"},
        {whole - 1, "at its end: disk full"},
    };
    for (const auto& c : cases) {
        std::size_t taken = 0;
        std::string message;
        EXPECT_FALSE(write_two_frames(
            [&](std::span<const std::uint8_t> bytes, std::string& reason) {
                if (taken + bytes.size() > c.taken) {
                    reason = "disk full";
                    return false;
                }
                taken += bytes.size();
                return true;
            },
            message));
        EXPECT_EQ(message, c.message) << "after " << c.taken << " bytes";
    }
}

} // namespace
