#include "archive/resource.h"
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace show {
namespace {

using namespace show::test;

// root: image "ab", folder "dir" {in, dup, dup, ""}, "in", empty folder "empty".
const bytes ab_header = header_bytes(1, 1, 1, 0);
const bytes dir_children = concat({record(5, "in", text("inner")), record(5, "dup", text("first")),
                                   record(5, "dup", text("second")), record(5, "", text("no name"))});
const bytes lookup_directory = concat({record(record_image, "ab", ab_header), record(record_folder, "dir", dir_children),
                                       record(5, "in", text("root in")), folder("empty", {})});

struct lookup_case {
    const char* path;
    std::optional<bytes> payload; // nullopt: not found
    std::uint8_t type;
};

TEST(find_resource, follows_the_lookup_rules) {
    load_and_prepare(archive_file(lookup_directory, bytes{1}));
    const lookup_case cases[] = {
        {"ab", ab_header, record_image},
        {"a", std::nullopt, 0},           // a proper prefix of the name
        {"abc", std::nullopt, 0},         // the name is a proper prefix of the component
        {"AB", std::nullopt, 0},          // case counts
        {"dir\\in", text("inner"), 5},    // inside a folder
        {"in", text("root in"), 5},       // the same name at the root is another record
        {"dir\\dup", text("first"), 5},   // the first of two of one name
        {"dir", dir_children, record_folder},
        {"dir\\", text("no name"), 5},    // an empty last component finds the empty name
        {"\\in", std::nullopt, 0},        // no empty name at the root
        {"dir\\\\in", std::nullopt, 0},   // the empty name in dir is no folder
        {"", std::nullopt, 0},
        {"ab\\x", std::nullopt, 0},       // past an image
        {"in\\x", std::nullopt, 0},       // past another record type
        {"empty", bytes{}, record_folder},
        {"empty\\x", std::nullopt, 0},
        {"nothing", std::nullopt, 0},
    };
    const auto directory = archive_directory();
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.path);
        const resource r = find_resource(c.path);
        ASSERT_EQ(r.found, c.payload.has_value());
        if (!r.found) continue;
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(bytes(r.payload.begin(), r.payload.end()), *c.payload);
        EXPECT_GE(r.payload.data(), directory.data());
        EXPECT_LE(r.payload.data() + r.payload.size(), directory.data() + directory.size());
    }
    EXPECT_FALSE(find_resource(nullptr).found);
    archive_release();
    EXPECT_FALSE(find_resource("ab").found);
}

TEST(find_resource, a_single_image_at_the_root_is_found_by_its_name_alone) {
    const bytes data(2 * 576, 7);
    load_and_prepare(archive_file(image_record("Bogi", 2, 24, 24, 0), data));
    const resource r = find_resource("Bogi");
    ASSERT_TRUE(r.found);
    const std::optional<image_frames> frames = trusted_image(r);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->frame_count, 2u);
    EXPECT_EQ(image_frame(*frames, 1).size(), 576u);
    archive_release();
}

} // namespace
} // namespace show
