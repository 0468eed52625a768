// Inputs that would expand without end, or never end, are refused by name before they
// are expanded: each case is a folder that `imagepak build` reads.
#include "imagepak/frames_text.h"
#include "imagepak/pak_writer.h"
#include "imagepak/picture_files.h"
#include "scratch_folder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imagepak {
namespace {

namespace fs = std::filesystem;

// A 24 x 24 GIF of `frames` frames, each of `delay` centiseconds, every one different so
// that no reader may merge them.
std::vector<std::uint8_t> gif_of_delays(int frames, int delay) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* bytes, int length) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(g->UserData);
        v->insert(v->end(), bytes, bytes + length);
        return length;
    }, &error);
    ColorMapObject* map = GifMakeMapObject(2, nullptr);
    map->Colors[1] = {255, 255, 255};
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 24, 24, 1, 0, map);
    GifFreeMapObject(map);
    for (int f = 0; f < frames; ++f) {
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, 0, 0, 24, 24, false, nullptr);
        for (int y = 0; y < 24; ++y) {
            GifPixelType line[24] = {};
            line[(f + y) % 24] = 1;
            EGifPutLine(gif, line, 24);
        }
    }
    EGifCloseFile(gif, &error);
    return out;
}

// A grey PNG strip of `frames` black frames.
std::vector<std::uint8_t> tall_strip(std::size_t frames) {
    animation a;
    a.levels.assign(frames * frame_pixels, 0);
    return png_strip_bytes(a);
}

// `frames` frames of .frames text separated by blank lines, `before_last` on the line
// before the last frame's rows.
std::string frames_text(std::size_t frames, const std::string& before_last) {
    std::string text;
    for (std::size_t f = 0; f < frames; ++f) {
        if (f > 0) text += "\n";
        if (f + 1 == frames) text += before_last;
        for (int y = 0; y < 24; ++y) text += std::string(24, '9') + "\n";
    }
    return text;
}

using input_limits = test::scratch_folder;

TEST_F(input_limits, runaway_and_endless_inputs_are_refused_by_name_before_they_are_read_out) {
    const std::string frames_limit = "the image grows past 10000 frames, the most one image may hold";
    struct limit_case {
        const char* name;
        void (*make)(const input_limits&);
        std::string message; // after the folder's path and '/'
    };
    const limit_case cases[] = {
        // 25 lines: a hold of 7,456,539 ticks would be 4.29 GB of frames.
        {"a hold of millions of ticks",
         [](const input_limits& t) { t.put_text("hold.frames", frames_text(1, "hold 7456539\n")); },
         "hold.frames:1: " + frames_limit},
        {"one frame too many",
         [](const input_limits& t) { t.put_text("long.frames", frames_text(2, "hold 10000\n")); },
         "long.frames:26: " + frames_limit},
        // 600 frames of the longest delay are 9.4 million ticks.
        {"a GIF of the longest delays",
         [](const input_limits& t) { t.put("slow.gif", gif_of_delays(600, 65535)); },
         "slow.gif: at GIF frame 1: " + frames_limit},
        {"a PNG strip too tall",
         [](const input_limits& t) { t.put("tall.png", tall_strip(10001)); },
         "tall.png: PNG is 24 x 240024, 10001 frames; " + frames_limit},
        // Each strip is allowed; together they pass the data block's 64 MiB.
        {"many tall PNG strips",
         [](const input_limits& t) {
             const std::vector<std::uint8_t> strip = tall_strip(10000);
             for (int i = 0; i < 12; ++i) t.put("s" + std::to_string(10 + i) + ".png", strip);
         },
         "s21.png: the images so far hold 69120000 bytes of frames; an archive's data block may have at most "
         "67108864"},
        {"a file too large",
         [](const input_limits& t) {
             std::ofstream(t.path("big.frames"));
             fs::resize_file(t.path("big.frames"), 16 * 1024 * 1024 + 1);
         },
         "big.frames: file of 16777217 bytes; an input file may have at most 16777216 bytes"},
        {"a symlink to a device", [](const input_limits& t) { fs::create_symlink("/dev/zero", t.path("zero.frames")); },
         "zero.frames: not a regular file"},
        // Nobody writes to it: reading would wait for ever.
        {"a FIFO", [](const input_limits& t) { ASSERT_EQ(mkfifo(t.path("pipe.gif").c_str(), 0644), 0); },
         "pipe.gif: not a regular file"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.make(*this);
        try {
            read_tree(folder_);
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            EXPECT_EQ(std::string(e.what()), (folder_ / "").string() + c.message);
        }
    }
}

TEST_F(input_limits, an_image_at_the_limit_is_read_whole) {
    put_text("long.frames", frames_text(2, "hold 9999\n"));
    const std::vector<pak_entry> tree = read_tree(folder_);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].frames.frame_count(), 10000u);
}

} // namespace
} // namespace imagepak
