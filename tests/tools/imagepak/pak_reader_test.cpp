// What imagepak's check, list and extract make of hand-made archives: the show's loader
// reads them, and the tool adds what the show passes over in silence.
#include "archive/archive_fixture.h"
#include "imagepak/pak_reader.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace show::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A data block of `n` bytes of level 9.
bytes levels(std::size_t n) { return bytes(n, 9); }

// Each case compares the whole list of problems, so a message too many fails like one too few, and
// an empty list means the archive passes without remark.
TEST(pak_reader, names_what_the_show_cannot_reach_or_play) {
    struct check_case {
        const char* name;
        bytes file;
        std::vector<std::string> lines; // after "t.pak: "
    };
    // The offsets in the messages are byte positions in the directory. Folder record 'f' puts its
    // first child at 7, and an image record with a one-letter name takes 24 bytes, so the second
    // 'a' is at 7 + 24 = 31. The data blocks fit the images they belong to, so no other problem
    // joins the expected one: 576 levels are one frame of 24 x 24, and 1,440 are two of 30 x 24.
    const check_case cases[] = {
        {"a backslash in a name", archive_file(image_record("a\\b", 1, 24, 24, 0), levels(576)),
         {"record 'a\\x5Cb' at directory offset 0: its name holds a backslash, the path separator, so no lookup "
          "reaches it"}},
        {"a slash in a name", archive_file(folder("f", {image_record("a/b", 1, 24, 24, 0)}), levels(576)),
         {"record 'f\\a/b' at directory offset 7: its name holds a slash, which imagepak extract takes for a path "
          "separator"}},
        {"a name taken twice in a folder",
         archive_file(folder("f", {image_record("a", 1, 24, 24, 0), image_record("a", 1, 24, 24, 0)}), levels(576)),
         {"record 'f\\a' at directory offset 31: a record of the same name comes first in its folder (at directory "
          "offset 7), so no lookup reaches this one"}},
        // The same name in two folders is two paths.
        {"one name in two folders",
         archive_file(concat({image_record("a", 1, 24, 24, 0), folder("f", {image_record("a", 1, 24, 24, 0)})}),
                      levels(576)),
         {}},
        {"an image without frames", archive_file(image_record("none", 0, 24, 24, 0), levels(1)),
         {"image 'none': has no frames, so the show plays nothing for it"}},
        {"frames not of the panel's size", archive_file(image_record("wide", 2, 30, 24, 0), levels(1440)),
         {"image 'wide': frames of 30 x 24 pixels are not the panel's 576, so the show plays nothing for it"}},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back("t.pak: " + line);
        EXPECT_EQ(imagepak::read_pak(c.file, "t.pak").problems, expected);
    }
}

// Escaping works on single bytes: control characters, the backslash, 0x7F and bytes above it
// become \x and two hex digits, so the two bytes of one UTF-8 letter give two escapes. Space and
// quote stay. The backslash must be escaped too, or a name that really holds \x0A would look the
// same as one with a line break.
TEST(pak_reader, list_names_show_every_byte_on_one_line) {
    EXPECT_EQ(imagepak::listed_name("Bogi"), "Bogi");
    EXPECT_EQ(imagepak::listed_name("a\nb\\c\x7f\xc3\xa9 d'"), "a\\x0Ab\\x5Cc\\x7F\\xC3\\xA9 d'");
}

using imagepak_command = imagepak::test::scratch_folder;

// The same archive goes through check, a plain extract and extract --damaged. All three report the
// broken stream in the same words; they differ in status and in whether a picture is written.
TEST_F(imagepak_command, extract_from_a_damaged_archive_says_so_and_writes_only_when_asked) {
    // Two frames in a stream long enough for them (48 codes can give 1,176 bytes), but it
    // stops at its third code, which names no entry: all but 3 bytes of the block are dark.
    std::vector<std::uint32_t> codes{9, 256, 300};
    while (codes.size() < 48) codes.push_back(static_cast<std::uint32_t>(255 + codes.size()));
    // The code at position n, counted from 0, gives at most n + 1 bytes, so 48 codes reach 1 + 2 +
    // ... + 48 = 1,176, enough for 2 x 576 = 1,152, where 47 would stop at 1,128. Code 9 gives one
    // byte and 256, the entry being defined at that moment, gives two: these are the 3 bytes read
    // before code 300.
    const bytes broken = file_with_stream(image_record("a", 2, 24, 24, 0), pack_codes(codes), 1152);
    put("broken.pak", broken);
    const std::string problem = path("broken.pak") +
                                ": packed stream: code 300 (code number 2) refers to an entry not yet defined\n";

    const outcome checked = imagepak({"check", path("broken.pak")});
    EXPECT_EQ(checked.status, 1);
    // Then what the show would miss: its people's portraits.
    EXPECT_EQ(checked.err.substr(0, problem.size()), problem);
    EXPECT_NE(checked.err.find(": no portrait for Bogi, Vaz"), std::string::npos) << checked.err;

    const outcome refused = imagepak({"extract", path("broken.pak"), "a", path("a.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, problem + "imagepak: " + path("broken.pak") +
                               ": not extracting from a damaged archive; --damaged writes what can be read\n");
    // A refused extract leaves no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("a.png")));

    // With --damaged the problem is still reported, but the status is 0 because the extraction
    // asked for was done.
    const outcome asked = imagepak({"extract", "--damaged", path("broken.pak"), "a", path("a.png")});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, problem);
    EXPECT_TRUE(fs::exists(path("a.png")));
}

TEST_F(imagepak_command, list_keeps_one_record_to_a_line) {
    put("odd.pak", archive_file(image_record("two\nlines", 1, 24, 24, 0), levels(576)));
    const outcome listed = imagepak({"list", path("odd.pak")});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("two\\x0Alines"), std::string::npos) << listed.out;
    // One record gives two lines in all. A raw line break in the name would make it three.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
}

} // namespace
