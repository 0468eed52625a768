/*
 * Writes small folder trees, turns them into archive bytes with read_tree and pak_bytes, and reads
 * those bytes back with read_pak, so writer and reader are checked against each other. The
 * animations come from a formula, which lets the expected pixels be made again instead of stored.
 * A second test gives the writer names and files that it must refuse with an input_error. The
 * tests share the fixture's scratch folder, and the refusal test empties it before each case.
 */
#include "imagepak/frames_text.h"
#include "imagepak/pak_reader.h"
#include "imagepak/pak_writer.h"
#include "imagepak/picture_files.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace imagepak {
namespace {

// Stores the frames one after the other, with levels from 0 to 63. Pixel 0 equals the frame number
// whatever the seed, and pixel 1 of frame 0 equals the seed, which the layout check below relies
// on.
animation frames_of(std::size_t count, std::uint8_t seed) {
    animation a;
    for (std::size_t f = 0; f < count; ++f)
        for (std::size_t q = 0; q < frame_pixels; ++q) a.levels.push_back(static_cast<std::uint8_t>((q * seed + f) % 64));
    return a;
}

using pak_writer = test::scratch_folder;

TEST_F(pak_writer, a_folder_tree_becomes_records_the_reader_finds_again) {
    put_text("ring.frames", format_frames(frames_of(3, 5), "ring"));
    put("strip.png", png_strip_bytes(frames_of(2, 7)));
    put("nested/deeper/blink.gif", gif_bytes(frames_of(4, 11)));
    put_text("nested/notes.txt", "not an image");
    put_text(".hidden.frames", "not even read");
    // An empty folder still gets a record of its own, while the text file and the hidden file give
    // neither a record nor a problem.
    std::filesystem::create_directories(folder_ / "empty");

    const pak_contents pak = read_pak(pak_bytes(read_tree(folder_)), "t.pak");
    EXPECT_TRUE(pak.problems.empty());
    std::vector<std::string> paths;
    for (const pak_record& r : pak.records) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"empty", "nested", "nested\\deeper", "nested\\deeper\\blink", "ring",
                                               "strip"}));
    struct image_case {
        const char* path;
        animation frames;
    };
    // The nested image is looked up with slashes although its record path is listed with
    // backslashes, so find_record has to take both.
    const image_case images[] = {
        {"ring", frames_of(3, 5)}, {"strip", frames_of(2, 7)}, {"nested/deeper/blink", frames_of(4, 11)}};
    std::uint32_t next_block = 0;
    for (const image_case& c : images) {
        SCOPED_TRACE(c.path);
        const pak_record* r = find_record(pak, c.path);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, 24u);
        EXPECT_EQ(r->height, 24u);
        EXPECT_EQ(image_animation(pak, *r).levels, c.frames.levels);
        // In the archive all frames' values of one pixel lie together, so the second byte is pixel
        // 0 of frame 1, which is 1 here. Stored frame by frame it would be pixel 1 of frame 0: 5,
        // 7 or 11.
        EXPECT_EQ(pak.data[r->pixel_offset + 1], c.frames.levels[frame_pixels]); // pixel 0 of frame 1: pixel-major
        next_block += r->frame_count * 576;
    }
    // The blocks add up to (3 + 2 + 4) x 576 = 5,184 bytes, with no padding and nothing left over.
    EXPECT_EQ(pak.data_size, next_block);
}

TEST_F(pak_writer, names_that_cannot_be_record_names_or_clash_are_refused) {
    struct bad_tree {
        const char* file;
        const char* second; // another file, or nullptr
        std::string message_end;
    };
    const bad_tree cases[] = {
        {"a\\b.frames", nullptr, "record name 'a\\b' holds a backslash, the archive's path separator"},
        {"x.frames", "x.png", "record name 'x' is taken already by "},
        {"bad.frames", nullptr, "bad.frames: no frames (a frame is 24 lines of 24 characters)"},
    };
    for (const bad_tree& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this the files of the case before would still be there and could cause the
        // refusal themselves.
        std::filesystem::remove_all(folder_);
        if (std::string(c.file) == "bad.frames")
            put_text(c.file, "# nothing\n");
        else
            put_text(c.file, format_frames(frames_of(1, 3), "x"));
        // Both files lose their extension and would become record 'x', so the second one clashes.
        if (c.second != nullptr) put(c.second, png_strip_bytes(frames_of(1, 3)));
        try {
            read_tree(folder_);
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_end), std::string::npos) << e.what();
        }
    }
    // No file name can hold a zero byte, so this entry is built by hand and goes straight to
    // pak_bytes. The explicit length 3 keeps the bytes after the zero, which a plain C string
    // would drop.
    pak_entry zero{show::record_image, std::string("a\0b", 3), {}, frames_of(1, 1), {}};
    EXPECT_THROW(pak_bytes({zero}), input_error);
}

} // namespace
} // namespace imagepak
