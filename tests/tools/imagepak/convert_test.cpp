// imagepak convert as a person runs it: one animation from one kind of file to another,
// every frame lasting as long as before, and every mistake one line with nothing written.
#include "imagepak/animation_file.h"
#include "imagepak/frames_text.h"
#include "scratch_folder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace imagepak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(animation_file, the_kind_follows_the_extension_of_the_last_name_in_any_case) {
    struct name_case {
        const char* name;
        std::optional<animation_kind> kind;
    };
    const name_case cases[] = {
        {"Dani.frames", animation_kind::frames}, {"DANI.PNG", animation_kind::png},
        {"a/b.c/Dani.Gif", animation_kind::gif}, {"Dani.v2.gif", animation_kind::gif},
        {"Dani.png.txt", std::nullopt},          {"Dani", std::nullopt},
        {".png", std::nullopt},                  {"portraits/.gif", std::nullopt},
        {"portraits.png/Dani", std::nullopt},    {"-", std::nullopt},
    };
    for (const name_case& c : cases) EXPECT_EQ(animation_kind_of(c.name), c.kind) << c.name;
}

class imagepak_convert : public test::scratch_folder {
protected:
    outcome convert(const std::string& in, const std::string& out) const { return imagepak({"convert", in, out}); }
    std::string text(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(path(name), std::ios::binary) << contents;
    }
};

// A frame of 24 rows of 24 `c`, after an optional "hold N".
std::string frame(char c, int hold = 0) {
    std::string out = hold > 0 ? "hold " + std::to_string(hold) + "\n" : "";
    for (int row = 0; row < 24; ++row) out += std::string(24, c) + "\n";
    return out;
}

// Frame A for 5 ticks, B for one, A again for 2: the second A is not the first's.
const std::string held_frames = "# three runs\n" + frame('A', 5) + "\n" + frame('.') + "\n" + frame('A', 2);

// The delays of a GIF's frames, in hundredths of a second.
std::vector<int> gif_delays(const std::string& file) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return {};
    std::vector<int> delays;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return delays;
}

TEST_F(imagepak_convert, holds_become_delays_and_repeated_frames_and_come_back) {
    write("held.frames", held_frames);
    const animation original = parse_frames(held_frames, "held.frames");
    ASSERT_EQ(original.frame_count(), 8u);

    // Each way, then back to text: the same frames for the same ticks.
    const std::vector<std::vector<std::string>> chains = {
        {"held.frames", "a.gif", "a.frames"},
        {"held.frames", "b.png", "b.frames"},
        {"held.frames", "c.png", "c.gif", "c.frames"},
        {"held.frames", "d.gif", "d.png", "d.frames"},
        {"held.frames", "e.frames"},
    };
    for (const std::vector<std::string>& chain : chains) {
        SCOPED_TRACE(chain.back());
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const outcome r = convert(path(chain[i]), path(chain[i + 1]));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "imagepak: wrote " + path(chain[i + 1]) + ": 8 ticks\n");
            EXPECT_EQ(r.err, "");
        }
        const std::string back = text(chain.back());
        EXPECT_EQ(parse_frames(back, chain.back()).levels, original.levels);
        // Written as the runs it was made of, under a comment naming its source.
        EXPECT_EQ(back, "# converted from " + path(chain[chain.size() - 2]) + "\n\n" + frame('A', 5) + "\n" +
                            frame('.') + "\n" + frame('A', 2));
    }
    // A GIF frame per run, lasting its ticks of 42 ms to the nearest hundredth of a second.
    EXPECT_EQ(gif_delays(path("a.gif")), (std::vector<int>{21, 4, 8}));
    // A PNG strip holds every tick's frame.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path("b.png").c_str()), 0);
    EXPECT_EQ(png.width, 24u);
    EXPECT_EQ(png.height, 8u * 24);
    png_image_free(&png);
}

TEST_F(imagepak_convert, a_mistake_is_one_line_and_what_stood_at_the_output_stays) {
    write("good.frames", held_frames);
    std::string short_row = frame('A');
    short_row.erase(short_row.size() - 2, 1); // the last row one character short
    write("short_row.frames", short_row);
    write("not_a.png", "not a picture");
    struct mistake {
        const char* name;
        std::string in, out;
        int status;
        std::string line;
    };
    const mistake cases[] = {
        {"an input of no known kind", path("good.txt"), path("out.gif"), 2,
         "imagepak: IN: '" + path("good.txt") + "' does not end in .frames, .png or .gif (see imagepak --help)"},
        {"an output of no known kind", path("good.frames"), path("out.bmp"), 2,
         "imagepak: OUT: '" + path("out.bmp") + "' does not end in .frames, .png or .gif (see imagepak --help)"},
        {"standard output, whose kind no name tells", path("good.frames"), "-", 2,
         "imagepak: OUT: '-' does not end in .frames, .png or .gif (see imagepak --help)"},
        {"a missing input", path("none.gif"), path("out.frames"), 1,
         "imagepak: " + path("none.gif") + ": cannot be read (No such file or directory)"},
        {"a frame that breaks the format", path("short_row.frames"), path("out.gif"), 1,
         "imagepak: " + path("short_row.frames") + ":24: row has 23 characters; frames are 24 x 24"},
        {"a file that is not what its name says", path("not_a.png"), path("out.frames"), 1,
         "imagepak: " + path("not_a.png") + ": not a readable PNG (Not a PNG file)"},
        {"an output in a folder that does not exist", path("good.frames"), path("none/out.gif"), 5,
         "imagepak: cannot write " + path("none/out.gif") + ": No such file or directory"},
    };
    for (const mistake& c : cases) {
        SCOPED_TRACE(c.name);
        write("out.gif", "old");
        write("out.frames", "old");
        const outcome r = convert(c.in, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(text("out.gif"), "old");
        EXPECT_EQ(text("out.frames"), "old");
        EXPECT_FALSE(fs::exists(path("out.bmp")));
    }
}

} // namespace
} // namespace imagepak
