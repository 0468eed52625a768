/*
 * Checks how PNG strips and GIFs turn into animations of 24 x 24 frames with levels 0 to 63, and
 * back. One test writes an animation in both formats and expects the same levels on reading.
 * Another builds a GIF by hand with giflib, to pin down transparency, disposal and the change from
 * delays to ticks. The last one expects each unreadable or wrongly sized file to end in an
 * input_error that begins with the file's path.
 */
#include "imagepak/picture_files.h"
#include "scratch_folder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace imagepak {
namespace {

using picture_files = test::scratch_folder;

// Frames 1 and 2 are alike, level 17 all over, so a round trip must keep a repeated frame instead
// of dropping it. The other frames are a ramp shifted by 5 levels a frame, so a swapped or lost
// one shows.
animation sample(std::size_t frames) {
    animation a;
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t q = 0; q < frame_pixels; ++q)
            a.levels.push_back(static_cast<std::uint8_t>(f == 1 || f == 2 ? 17 : (q + 5 * f) % 64));
    return a;
}

// Results are rounded to the nearest level: grey 128 is 128 x 63 / 255 = 31.6, so 32. The pure
// colours weigh differently, and their 19, 37 and 7 add up to white's 63. Alpha scales towards
// black, so half-transparent white gives the same 32 as grey.
TEST(level_of, maps_luminance_over_black_to_0_63) {
    struct colour_case {
        std::uint8_t r, g, b, a, level;
    };
    const colour_case cases[] = {
        {0, 0, 0, 255, 0},      {255, 255, 255, 255, 63}, {255, 0, 0, 255, 19}, {0, 255, 0, 255, 37},
        {0, 0, 255, 255, 7},    {128, 128, 128, 255, 32}, {255, 255, 255, 0, 0}, {255, 255, 255, 128, 32},
    };
    for (const colour_case& c : cases) EXPECT_EQ(level_of(c.r, c.g, c.b, c.a), c.level);
}

TEST_F(picture_files, png_strips_and_gifs_give_back_what_was_written) {
    const animation a = sample(6);
    put("a.png", png_strip_bytes(a));
    EXPECT_EQ(read_png_strip(path("a.png")).levels, a.levels);
    put("a.gif", gif_bytes(a));
    EXPECT_EQ(read_gif(path("a.gif")).levels, a.levels);
}

TEST_F(picture_files, gif_frames_are_composed_and_last_their_delay) {
    // Frame 1: all level 63 for 100 ms; frame 2: a 2 x 2 patch at (3, 4) with one
    // transparent pixel, then disposed to background; frame 3: nothing drawn.
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path("c.gif").c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // giflib takes only powers of two as the size of a colour map.
    ColorMapObject* map = GifMakeMapObject(4, nullptr);
    map->Colors[0] = {0, 0, 0};
    map->Colors[1] = {255, 255, 255};
    map->Colors[2] = {128, 128, 128};
    map->Colors[3] = {255, 0, 0};
    // The graphics control extension belongs to GIF89a, and the version has to be chosen before
    // the screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 24, 24, 8, 0, map);
    // The control block applies to the image that follows it, so it must be written before the
    // image descriptor. The delay counts hundredths of a second.
    const auto put_frame = [&](int left, int top, int w, int h, int delay, int disposal, int transparent,
                               std::vector<GifPixelType> pixels) {
        GraphicsControlBlock control{disposal, false, delay, transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) EGifPutLine(gif, pixels.data() + y * w, w);
    };
    put_frame(0, 0, 24, 24, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, std::vector<GifPixelType>(576, 1));
    // Row by row the patch is grey, transparent, red, grey. Index 0 is black in the map, but it is
    // the transparent index here and must not be drawn.
    put_frame(3, 4, 2, 2, 4, DISPOSE_BACKGROUND, 0, {2, 0, 3, 2});
    // A GIF frame needs at least one pixel, so the frame that draws nothing is a single
    // transparent one.
    put_frame(0, 0, 1, 1, 0, DISPOSE_DO_NOT, 0, {0});
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    // giflib keeps its own copy of the map, so this one is still the test's to free.
    GifFreeMapObject(map);

    const animation a = read_gif(path("c.gif"));
    // Ticks 0 and 1 show the first GIF frame, tick 2 the second and tick 3 the third. Even a delay
    // of 0 takes a tick, so no frame disappears.
    ASSERT_EQ(a.frame_count(), 4u); // 100 ms is 2 ticks, 40 ms and 0 ms one each
    const auto at = [&](std::size_t f, int x, int y) { return a.levels[f * frame_pixels + 24 * y + x]; };
    EXPECT_EQ(at(1, 0, 0), 63);
    EXPECT_EQ(at(2, 3, 4), 32);
    EXPECT_EQ(at(2, 4, 4), 63); // transparent: frame 1 shows through
    EXPECT_EQ(at(2, 3, 5), 19);
    EXPECT_EQ(at(3, 3, 4), 0);  // the patch was disposed to the background
    // Disposal clears the whole rectangle of the patch, so this pixel goes dark although the patch
    // never drew it.
    EXPECT_EQ(at(3, 4, 4), 0);
    EXPECT_EQ(at(3, 0, 0), 63);
}

TEST_F(picture_files, wrong_sizes_and_unreadable_files_are_refused_by_name) {
    put("wide.png", png_strip_bytes(sample(1)));
    // A GIF cut in the middle of its second frame's pixels.
    const std::vector<std::uint8_t> whole = gif_bytes(sample(4));
    // Two thirds of the file keep the header whole, so it opens as a GIF and fails only while its
    // rows are decoded.
    put("cut.gif", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    // A 24 x 24 PNG read as a GIF, a cut GIF, and a missing file.
    struct bad_case {
        animation (*read)(const std::string&);
        std::string file;
        std::string start;
    };
    // Only the start of each message is compared, so the row where decoding stops may change with
    // the encoder.
    const bad_case cases[] = {
        {&read_gif, path("wide.png"), path("wide.png") + ": not a readable GIF"},
        {&read_gif, path("cut.gif"), path("cut.gif") + ": GIF cannot be decoded: row "},
        {&read_png_strip, path("none.png"), path("none.png") + ": cannot be read (No such file or directory)"},
    };
    for (const bad_case& c : cases) {
        try {
            c.read(c.file);
            ADD_FAILURE() << c.file;
        } catch (const input_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.start.size()), c.start) << e.what();
        }
    }
    // A PNG of 24 x 30.
    std::vector<std::uint8_t> grey(24 * 30, 0);
    // libpng's simplified interface needs the structure zeroed and its version set before any
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 24;
    image.height = 30;
    image.format = PNG_FORMAT_GRAY;
    ASSERT_NE(png_image_write_to_file(&image, path("odd.png").c_str(), 0, grey.data(), 0, nullptr), 0);
    try {
        read_png_strip(path("odd.png"));
        ADD_FAILURE();
    } catch (const input_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path("odd.png") + ": PNG is 24 x 30; a strip of 24 x 24 frames is 24 wide and a multiple of 24 high");
    }
}

} // namespace
} // namespace imagepak
