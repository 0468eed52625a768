/*
 * Checks that loading an archive and preparing its images turns each pixel block from pixel order
 * into frame order, clamps its levels to 63, and leaves the other bytes alone. The tests build a
 * directory and a data block in memory, pass them through load_and_prepare, then compare
 * archive_data() or look a record up with find_resource and hand it to trusted_image. The loaded
 * archive and the record of prepared images are shared by the whole process, so each test releases
 * what it loaded before it ends.
 */
#include "archive/images.h"
#include "archive/resource.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>

namespace show {
namespace {

using namespace show::test;

// Both byte strings have the same length in every case, because preparing rewrites the data block
// in place.
struct preparation_case {
    const char* name;
    bytes directory;
    bytes stored;   // the data block as the archive holds it
    bytes prepared; // ... and after prepare_images
};

// 256 bytes, 0 to 255, exactly fill the single 16 x 16 frame of the clamping case.
bytes all_levels() {
    bytes v(256);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

bytes clamped_levels() {
    bytes v = all_levels();
    for (auto& x : v) x = std::min<std::uint8_t>(x, 63);
    return v;
}

TEST(prepare_images, reorders_pixel_major_blocks_into_frames_and_clamps) {
    const preparation_case cases[] = {
        {"two frames of three pixels: a0 a1 b0 b1 c0 c1 -> a0 b0 c0 a1 b1 c1", image_record("x", 2, 3, 1, 0),
         {10, 11, 20, 21, 30, 31}, {10, 20, 30, 11, 21, 31}},
        {"one frame is only clamped, every level from 64 up becomes 63", image_record("x", 1, 16, 16, 0), all_levels(),
         clamped_levels()},
        {"an image in a folder like one at the root; other record types left alone",
         concat({folder("f", {image_record("in", 2, 3, 1, 0)}), record(5, "other", header_bytes(2, 3, 1, 6)),
                 image_record("root", 3, 2, 1, 12)}),
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103, 104, 105},
         {1, 3, 5, 2, 4, 6, 1, 2, 3, 4, 5, 6, 63, 63, 63, 63, 63, 63}},
        {"bytes outside every pixel block stay as they are", image_record("x", 2, 1, 1, 2), {200, 201, 70, 5, 202},
         {200, 201, 63, 5, 202}},
        {"an empty folder and an empty directory contribute nothing", folder("e", {}), {99}, {99}},
    };
    // Each load takes the place of the archive before it, so one release after the loop is enough.
    for (const preparation_case& c : cases) {
        SCOPED_TRACE(c.name);
        load_and_prepare(archive_file(c.directory, c.stored));
        const auto data = archive_data();
        EXPECT_EQ(bytes(data.begin(), data.end()), c.prepared);
    }
    archive_release();
}

TEST(prepare_images, whole_tiles_and_their_edges_agree_with_the_plain_reordering) {
    // Frame and pixel counts that do and do not fill whole tiles of 8 x 8.
    const std::pair<std::uint32_t, std::uint32_t> shapes[] = {{48, 576}, {13, 576}, {24, 67}, {7, 5}, {9, 9}};
    // A fixed seed makes every run use the same bytes. The unsigned product wraps by definition,
    // and the top 8 bits are taken because the low bits of such a generator repeat quickly.
    std::uint32_t seed = 1;
    // 48 x 576 is 6 by 72 whole tiles, 13 x 576 leaves 5 frames over, 24 x 67 leaves 3 pixels, 7 x
    // 5 holds no whole tile, and 9 x 9 leaves one of each.
    for (const auto& [frames, pixels] : shapes) {
        SCOPED_TRACE(std::to_string(frames) + " frames of " + std::to_string(pixels) + " pixels");
        bytes stored(std::size_t{frames} * pixels);
        for (auto& v : stored) v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        bytes expected(stored.size());
        // With 7 frames of 5 pixels, pixel 1 of frame 3 moves from 1 x 7 + 3 = 10 to 3 x 5 + 1 =
        // 16.
        for (std::uint32_t q = 0; q < pixels; ++q)
            for (std::uint32_t f = 0; f < frames; ++f)
                expected[std::size_t{f} * pixels + q] = std::min<std::uint8_t>(stored[std::size_t{q} * frames + f], 63);
        load_and_prepare(archive_file(image_record("x", frames, pixels, 1, 0), stored));
        const auto data = archive_data();
        EXPECT_EQ(bytes(data.begin(), data.end()), expected);
    }
    archive_release();
}

TEST(prepare_images, costs_nothing_for_images_without_frames_however_wide) {
    // 600 images of no frames of 2^32 - 1 pixels, 23 bytes each: preparing them once
    // walked every pixel of every one, minutes of start-up for a 14 KB archive.
    bytes directory;
    for (int i = 0; i < 600; ++i) directory = concat({directory, image_record("w" + std::to_string(i), 0, 0xFFFFFFFFu, 1, 0)});
    error_lines errors;
    // No frames need no pixel bytes, so these headers are valid even with an empty data block.
    load_and_prepare(archive_file(directory, bytes{}));
    EXPECT_TRUE(errors.all().empty());
    const std::optional<image_frames> last = trusted_image(find_resource("w599"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->frame_count, 0u);
    release_images();
    archive_release();
}

TEST(trusted_image, gives_the_frames_of_prepared_images_only) {
    error_lines errors;
    // The data ends at 1736: "good" takes 0 to 1727 and "small" the last 8 bytes. "outside" would
    // need 1000 + 1152 = 2152, while "none" starts exactly at the end and is accepted because it
    // needs nothing.
    const bytes directory = concat({image_record("good", 3, 24, 24, 0), record(5, "other", header_bytes(1, 24, 24, 0)),
                                    record(record_image, "short", bytes(10, 0)), image_record("outside", 2, 24, 24, 1000),
                                    image_record("none", 0, 24, 24, 1736), folder("f", {image_record("small", 2, 2, 2, 1728)})});
    bytes data(3 * 576 + 8);
    // Levels run up to 199, so many of them lie above the clamp.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 200);
    load_and_prepare(archive_file(directory, data));
    EXPECT_EQ(errors.all().size(), 2u); // short and outside

    const std::optional<image_frames> good = trusted_image(find_resource("good"));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->frame_count, 3u);
    EXPECT_EQ(good->frame_size, 576u);
    // The frames are a view into the archive's own data, not a copy, so they must not be used
    // after the archive is released.
    EXPECT_EQ(good->pixels.data(), archive_data().data());
    EXPECT_EQ(good->pixels.size(), 3u * 576);
    // Pixel q of frame f was stored at q x 3 + f.
    const auto frame2 = image_frame(*good, 2);
    ASSERT_EQ(frame2.size(), 576u);
    EXPECT_EQ(frame2[5], std::min<std::uint8_t>((5 * 3 + 2) % 200, 63));
    // Frames count from 0, so 3 is the first index past the end and gives an empty span.
    EXPECT_TRUE(image_frame(*good, 3).empty());

    const std::optional<image_frames> small = trusted_image(find_resource("f\\small"));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->frame_size, 4u); // the player must leave frames other than 24 x 24 alone
    const std::optional<image_frames> none = trusted_image(find_resource("none"));
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->frame_count, 0u);

    for (const char* path : {"other", "short", "outside", "missing", "f"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(trusted_image(find_resource(path)).has_value());
    }
    // A payload that does not come from the directory, even with a valid header.
    const bytes copy = header_bytes(1, 24, 24, 0);
    EXPECT_FALSE(trusted_image({true, record_image, copy}).has_value());

    // Loaded but not prepared: nothing is trusted yet.
    archive_load_from(archive_file(directory, data), archive_path);
    // The same record was trusted under the previous load, so a new load must not inherit that.
    EXPECT_FALSE(trusted_image(find_resource("good")).has_value());
    archive_release();
    EXPECT_FALSE(trusted_image(find_resource("good")).has_value());
    release_images();
}

} // namespace
} // namespace show
