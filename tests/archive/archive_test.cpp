/*
 * Tests that the archive loader keeps the sound parts of a damaged archive, reports each problem
 * in one line and gives back its memory. A table of hand-made archives drives two tests: one loads
 * each from memory and compares errors, lookups and the archive tool's report, the other writes it
 * to disk and expects the same errors and data block. Further tests cover unreadable files, a
 * stream that stops early and the archive the build ships. The loaded archive is shared by the
 * whole process, so tests that call the loader release it, and error lines are collected only
 * while an error_lines object lives.
 */
#include "archive/archive.h"
#include "archive/images.h"
#include "archive/resource.h"
#include "archive_fixture.h"
#include "imagepak/pak_reader.h"
#include "support/show_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace show {
namespace {

using namespace show::test;

// The good archive every bad one starts from: image "a" (2 frames of 24 x 24 at 0) and a
// record of an uninterpreted type.
const bytes image_a = image_record("a", 2, 24, 24, 0);
// Type 7 is reported by no error line: lookups must find the record by its path although it is no
// image.
const bytes note = record(7, "note", text("hi"));
// 1152 bytes, exactly what image "a" needs, so any image that starts later or is larger reaches
// past the block.
const bytes two_frames(2 * 576, 9);
// One frame of two pixels, for archives with hand-made streams.
const bytes small_a = image_record("a", 1, 2, 1, 0);

// `inner` inside `depth` folders of empty names.
bytes nested(std::size_t depth, bytes inner) {
    while (depth-- > 0) inner = record(record_folder, "", inner);
    // Each pass has put 5 bytes of type and size and the empty name's zero byte around the record,
    // so a depth of 250 adds 1500 bytes.
    return inner;
}

// One archive and everything expected of it. Being found and being trusted are separate: a record
// with a bad image header can still be found by its path, but trusted_image must refuse it.
struct archive_case {
    const char* name;
    bytes file;
    // Compared whole and in order, so a missing, extra or swapped line fails the case.
    std::vector<std::string> lines;   // what the show prints, without "data/images.pak: "
    std::vector<const char*> found;   // paths find_resource finds
    std::vector<const char*> missing; // paths it does not
    // The list is complete for the image paths the load test tries: one left out here must be
    // refused.
    std::vector<const char*> trusted; // images trusted_image accepts
};

std::vector<archive_case> archive_cases() {
    // The offsets in the expected lines follow from the record sizes. Image "a" takes 5 + 2 + 17 =
    // 24 bytes, so the next record starts at 24. In the folder case, folder "f" adds a 7-byte
    // header and "ok" 8 bytes, which puts "x" at 24 + 7 + 8 = 39 with its own 11 bytes left in the
    // folder.
    const bytes good = archive_file(concat({image_a, note, folder("empty", {})}), two_frames);
    return {
        {"good archive", good, {}, {"a", "note", "empty"}, {}, {"a"}},
        {"bytes appended after the stream", concat({good, {1, 2, 3, 0, 0}}), {}, {"a", "note"}, {}, {"a"}},
        {"empty file", {}, {"file has 0 bytes, needs 4 for the directory size"}, {}, {"a"}, {}},
        {"file cut in the directory size", {1, 2, 3}, {"file has 3 bytes, needs 4 for the directory size"}, {}, {}, {}},
        {"directory larger than the file", concat({le32(5120), bytes(296, 0)}),
         {"directory needs 5120 bytes, file has 296"}, {}, {"a"}, {}},
        {"file cut in the stream sizes", concat({le32(24), image_a, {0, 0, 0}}),
         {"stream sizes need 8 bytes after the directory, file has 3"}, {}, {"a"}, {}},
        {"packed stream larger than the file", concat({le32(0), le32(100), le32(10), bytes(10, 0)}),
         {"packed stream needs 100 bytes, file has 10"}, {}, {}, {}},
        {"data block larger than the stream can decode", file_with_stream(image_a, pack_codes({65}), 0xFFFFFFFF),
         {"data block of 4294967295 bytes is more than 2 packed bytes can hold (1)"}, {}, {"a"}, {}},
        {"record header cut at the end of the directory", archive_file(concat({image_a, {7, 1, 0}}), two_frames),
         {"record at directory offset 24: needs 5 bytes for its type and size, the directory has 3 left"}, {"a"}, {}, {"a"}},
        {"record size smaller than its own header", archive_file(concat({record(5, "x", {}, 4), image_a}), two_frames),
         {"record at directory offset 0: size 4 is smaller than its own header"}, {}, {"x", "a"}, {}},
        {"record name without its zero byte inside the record",
         archive_file(concat({image_a, {5}, le32(8), text("abcdef"), {0}}), two_frames),
         {"record at directory offset 24: name does not end within the record's 8 bytes"}, {"a"}, {"abc", "abcdef"}, {"a"}},
        {"record overrunning its folder",
         archive_file(concat({image_a, folder("f", {record(5, "ok", {}), record(5, "x", {1, 2, 3, 4}, 30)}),
                              record(5, "after", {})}),
                      two_frames),
         {"record at directory offset 39: size 30 overruns its folder (11 bytes left)"}, {"a", "f", "f\\ok"},
         {"f\\x", "after"}, {"a"}},
        {"record overrunning the directory", archive_file(concat({image_a, record(5, "x", {1, 2}, 100)}), two_frames),
         {"record at directory offset 24: size 100 overruns the directory (9 bytes left)"}, {"a"}, {"x"}, {"a"}},
        {"image header cut", archive_file(concat({image_a, record(record_image, "short", bytes(10, 0))}), two_frames),
         {"image 'short': header needs 17 bytes, record has 10"}, {"a", "short"}, {}, {"a"}},
        {"an image deep in folders, its path cut after 199 characters",
         archive_file(concat({image_a, nested(250, record(record_image, "short", bytes(10, 0)))}), two_frames),
         {"image '" + std::string(199, '\\') + "': header needs 17 bytes, record has 10"}, {"a"}, {}, {"a"}},
        {"frame count times pixel count overflows",
         archive_file(concat({image_record("big", 0x10000, 0x10000, 1, 0), image_record("wide", 0, 0x10000, 0x10000, 0),
                              image_a}),
                      two_frames),
         {"image 'big': 65536 frames of 65536 x 1 pixels do not fit in 32 bits",
          "image 'wide': 0 frames of 65536 x 65536 pixels do not fit in 32 bits"},
         {"big", "wide", "a"}, {}, {"a"}},
        {"pixel block reaching past the data block",
         archive_file(concat({image_a, folder("f", {image_record("far", 2, 24, 24, 600)}),
                              image_record("beyond", 0, 24, 24, 1153)}),
                      two_frames),
         {"image 'f\\far': pixel block 600..1752 reaches past the data block of 1152 bytes",
          "image 'beyond': pixel block 1153..1153 reaches past the data block of 1152 bytes"},
         {"a", "f\\far", "beyond"}, {}, {"a"}},
        {"code naming an entry not yet defined", file_with_stream(concat({small_a, note}), pack_codes({65, 66, 300}), 4),
         {"packed stream: code 300 (code number 2) refers to an entry not yet defined"}, {"a", "note"}, {}, {"a"}},
        {"code naming a string of 256 bytes",
         file_with_stream(note, pack_codes([] {
                              // The run's 255 codes decode to 1 + 2 + ... + 255 = 32640 bytes.
                              // Code 510 comes next, as number 255 counting from 0, and would name
                              // a string one byte longer than the longest so far.
                              auto codes = growing_run();
                              codes.push_back(510);
                              return codes;
                          }()),
                          32895),
         {"packed stream: code 510 (code number 255) refers to a string of 256 bytes"}, {"note"}, {}, {}},
        {"stream decoding past the data block", file_with_stream(note, imagepak::lzw_pack(bytes(100, 1)), 50),
         {"packed stream decodes past the data block's 50 bytes (code number 9)"}, {"note"}, {}, {}},
        {"stream decoding short", file_with_stream(concat({small_a, note}), imagepak::lzw_pack(bytes(100, 70)), 105),
         {"packed stream decodes to 100 bytes, data block has 105"}, {"a", "note"}, {}, {"a"}},
        {"several problems, one line each",
         file_with_stream(concat({record(record_image, "short", {}), small_a, {9, 9}}), pack_codes({65, 66, 400}), 4),
         {"image 'short': header needs 17 bytes, record has 0",
          "record at directory offset 35: needs 5 bytes for its type and size, the directory has 2 left",
          "packed stream: code 400 (code number 2) refers to an entry not yet defined"},
         {"a", "short"}, {}, {"a"}},
    };
}

TEST(archive_load, keeps_what_it_can_trust_and_prints_one_line_per_problem) {
    // Taken before the table exists and compared while the table, `expected` and `checked` are
    // still alive, so the comparison relies on heap_in_use leaving the test's own containers out
    // of its count.
    const std::size_t blocks_before = heap_in_use().blocks;
    for (const archive_case& c : archive_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(std::string(archive_path) + ": " + line);
        {
            // The block ends the collecting before read_pak goes over the same bytes. The lines
            // are compared inside it, because they sit in one static list that the next
            // error_lines clears.
            error_lines errors;
            load_and_prepare(c.file);
            EXPECT_EQ(errors.all(), expected);
        }
        for (const char* path : c.found) EXPECT_TRUE(find_resource(path).found) << path;
        for (const char* path : c.missing) EXPECT_FALSE(find_resource(path).found) << path;
        // These are the image names used across the table, tried for every case, so an image
        // trusted by mistake fails as surely as one refused by mistake. The names are compared as
        // strings, since equal literals may have different addresses.
        for (const char* path : {"a", "short", "big", "wide", "f\\far", "beyond"}) {
            const bool trusted = std::find_if(c.trusted.begin(), c.trusted.end(), [&](const char* t) {
                                     return std::string(t) == path;
                                 }) != c.trusted.end();
            EXPECT_EQ(trusted_image(find_resource(path)).has_value(), trusted) << path;
        }
        // The archive tool's check reports what the show prints, first, as the show prints
        // it (then what the show plays nothing for).
        const std::vector<std::string> checked = imagepak::read_pak(c.file, archive_path).problems;
        // Must stop the test here: with fewer problems than expected, the range below would run
        // past the end of `checked`.
        ASSERT_GE(checked.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(checked.begin(), checked.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                  expected);
        release_images();
        archive_release();
        // Checked after each case, so a leak is reported under the name of the archive that caused
        // it.
        EXPECT_EQ(heap_in_use().blocks, blocks_before);
    }
}

TEST(archive_load, a_stream_that_stops_early_leaves_the_rest_of_the_data_block_zero) {
    // The fourth code is packed in 9 bits, which keeps the low bits of 999, that is 487. That is
    // still far above the few entries defined by then, so the stream stops there with F G F G
    // decoded.
    error_lines errors;
    // F G F G, then a code naming no entry; the data block holds 10 bytes.
    load_and_prepare(file_with_stream(image_record("a", 2, 3, 1, 0), pack_codes({70, 71, 256, 999}), 10));
    ASSERT_EQ(errors.all().size(), 1u);
    const auto data = archive_data();
    // The block decodes to 70 71 70 71 and six zeros. The expected bytes are those values
    // regrouped from pixel order to frame order, (70 70 0) and (71 71 0), with values above 63
    // lowered to 63.
    EXPECT_EQ(bytes(data.begin(), data.end()), (bytes{63, 63, 0, 63, 63, 0, 0, 0, 0, 0}));
    // The image needs 2 x 3 = 6 of the 10 bytes, so its pixel block lies within the data block and
    // it stays trusted although the stream broke off.
    EXPECT_TRUE(trusted_image(find_resource("a")).has_value());
    archive_release();
}

// Runs the loader on the file system in a fresh folder as the working directory.
class archive_file_test : public ::testing::Test {
protected:
    // archive_path is relative, so the working directory decides which file the loader opens. The
    // process id in the folder's name keeps test processes running at the same time apart.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("archive-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "data");
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        archive_release();
        // Leaves the folder before removing it; later tests also look for the shipped archive
        // relative to the old directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(archive_file_test, a_missing_or_unreadable_file_leaves_the_show_without_images) {
    struct file_case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. They run after
        // SetUp, so their relative paths land in the test's folder.
        void (*make)();
        const char* line;
    };
    const file_case cases[] = {
        {"missing", [] {}, "data/images.pak: cannot be read: No such file or directory"},
        {"a folder", [] { std::filesystem::create_directory("data/images.pak"); }, "data/images.pak: not a regular file"},
        // With no writer, opening a FIFO to read would wait for ever.
        {"a FIFO", [] { ASSERT_EQ(mkfifo("data/images.pak", 0644), 0); }, "data/images.pak: not a regular file"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        error_lines errors;
        archive_load();
        // Compared before read_pak_file runs, as `errors` is still collecting and would also take
        // any line that call prints.
        EXPECT_EQ(errors.all(), std::vector<std::string>{c.line});
        EXPECT_TRUE(archive_directory().empty());
        EXPECT_FALSE(find_resource("a").found);
        EXPECT_EQ(imagepak::read_pak_file(archive_path).problems, std::vector<std::string>{c.line});
        // remove_all takes a folder, a FIFO or nothing at all, so the next case finds the name
        // free.
        std::filesystem::remove_all("data/images.pak");
    }
}

TEST_F(archive_file_test, an_archive_read_from_its_file_loads_as_its_bytes_do) {
    // The file's stream is decoded in the block the file was read into; every archive
    // must come out as the same bytes loaded from memory do.
    for (const archive_case& c : archive_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> from_memory;
        bytes data_from_memory;
        {
            error_lines errors;
            load_and_prepare(c.file);
            from_memory = errors.all();
            // Copied out, because the load from the file below replaces the data block. Nothing is
            // released in between, so that load starts with the first one's state still in place.
            data_from_memory.assign(archive_data().begin(), archive_data().end());
        }
        FILE* out = std::fopen(archive_path, "wb");
        ASSERT_NE(out, nullptr);
        // The empty archive still gets its file, created by fopen with no bytes, so the loader
        // meets an empty file and not a missing one.
        if (!c.file.empty()) {
            ASSERT_EQ(std::fwrite(c.file.data(), 1, c.file.size(), out), c.file.size());
        }
        // Closing flushes the buffered bytes, which must be in the file before archive_load reads
        // it.
        ASSERT_EQ(std::fclose(out), 0);
        error_lines errors;
        archive_load();
        prepare_images();
        EXPECT_EQ(errors.all(), from_memory);
        EXPECT_EQ(bytes(archive_data().begin(), archive_data().end()), data_from_memory);
        for (const char* path : c.trusted) EXPECT_TRUE(trusted_image(find_resource(path)).has_value()) << path;
        release_images();
        archive_release();
    }
}

TEST(shipped_archive, loads_silently_with_24_x_24_images_at_the_root) {
    // The tests run in the run directory, where the build wrote data/images.pak. The
    // archive tool reads it through the loader too, so it reads first.
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive_path);
    EXPECT_TRUE(pak.problems.empty());
    error_lines errors;
    archive_load();
    prepare_images();
    EXPECT_TRUE(errors.all().empty());
    // The records must fill the directory to its last byte.
    EXPECT_EQ(archive_records_end(), archive_directory().size());
    // Without this an archive with no records would pass, as the loop would check nothing.
    ASSERT_FALSE(pak.records.empty());
    for (const imagepak::pak_record& r : pak.records) {
        SCOPED_TRACE(r.path);
        // Looking each record up by the path the tool gives also checks that tool and show agree
        // on paths, and that the archive holds nothing but usable images.
        const std::optional<image_frames> image = trusted_image(find_resource(r.path.c_str()));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->frame_size, 576u);
        EXPECT_GE(image->frame_count, 1u);
        // 63 is the highest value prepare_images leaves, as the test of the early stop shows,
        // where 70 and 71 become 63.
        EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(), [](auto v) { return v <= 63; }));
    }
    archive_release();
}

TEST(shipped_archive, main_initialize_loads_it_without_a_word) {
    test_support::show_instance show;
    ::testing::internal::CaptureStderr();
    // The capture runs until after destroy, so a message printed while shutting down fails the
    // test as well.
    show.initialize();
    show.destroy();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace show
