// The glow picture and its JPEG file: generated at build time, read at start-up.
#include "host_io/flare_glow.h"
#include "board/jpeg_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace glowgrid;

// Mean brightness of the pixels whose centre lies between radii a and b (in pixels).
double ring_mean(const rgb_image& image, double a, double b) {
    const double c = image.width / 2.0;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (d < a || d >= b) continue;
            sum += image.at(x, y)[0];
            ++n;
        }
    }
    return sum / n;
}

TEST(flare_glow, the_built_texture_is_a_soft_round_glow) {
    rgb_image glow;
    std::string why;
    ASSERT_TRUE(read_jpeg(SHOW_RUN_DIR "/flare2.jpg", glow, why)) << why;
    EXPECT_EQ(glow.width, 64);
    EXPECT_EQ(glow.height, 64);
    // Bright in the middle, falling off ring by ring, black at the edge and the corners.
    double previous = 256;
    for (int ring = 0; ring < 8; ++ring) {
        const double mean = ring_mean(glow, ring * 4.0, ring * 4.0 + 4.0);
        EXPECT_LT(mean, previous) << "ring " << ring;
        previous = mean;
    }
    EXPECT_GT(ring_mean(glow, 0, 3), 240);
    EXPECT_LT(ring_mean(glow, 30, 32), 6);
    EXPECT_LT(ring_mean(glow, 32, 46), 3);
    // Grey: the sprite's colour comes from the LED it glows over.
    for (std::size_t i = 0; i < glow.pixels.size(); i += 3) {
        ASSERT_NEAR(glow.pixels[i], glow.pixels[i + 1], 2);
        ASSERT_NEAR(glow.pixels[i], glow.pixels[i + 2], 2);
    }
}

TEST(flare_glow, missing_or_damaged_files_fail_with_a_reason) {
    const auto folder = std::filesystem::temp_directory_path() / ("flare-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto not_jpeg = folder / "text.jpg";
    std::ofstream(not_jpeg) << "this is not a picture\n";
    // The first 200 bytes of a good file: a header, and then the data stops.
    const auto cut = folder / "cut.jpg";
    {
        std::ifstream in(SHOW_RUN_DIR "/flare2.jpg", std::ios::binary);
        char head[200];
        in.read(head, sizeof head);
        std::ofstream(cut, std::ios::binary).write(head, sizeof head);
    }
    struct bad_case {
        std::filesystem::path path;
        const char* reason;
    };
    const bad_case cases[] = {
        {folder / "missing.jpg", "cannot open"},
        {not_jpeg, "cannot decode"},
        {cut, "cannot decode"},
    };
    for (const bad_case& c : cases) {
        rgb_image image;
        std::string why;
        EXPECT_FALSE(read_jpeg(c.path.c_str(), image, why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find(c.path.filename().string()), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_TRUE(image.pixels.empty());
    }
    std::filesystem::remove_all(folder);
}

TEST(flare_glow, written_and_read_back_unchanged_but_for_compression) {
    const rgb_image glow = make_flare_glow(32);
    const auto path = std::filesystem::temp_directory_path() / ("flare-" + std::to_string(getpid()) + ".jpg");
    std::string why;
    ASSERT_TRUE(write_jpeg(path.c_str(), glow, 95, why)) << why;
    rgb_image back;
    ASSERT_TRUE(read_jpeg(path.c_str(), back, why)) << why;
    std::filesystem::remove(path);
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 32);
    for (std::size_t i = 0; i < glow.pixels.size(); ++i) ASSERT_NEAR(back.pixels[i], glow.pixels[i], 6) << i;
}

} // namespace
