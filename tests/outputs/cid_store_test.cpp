/*
 * Checks that an installation's id stays the same from start to start, whether it is kept in a
 * file or, where no file can be written, derived from the machine. installation_cid returns true
 * in both cases, so the tests tell them apart by its note, which is empty when the file served.
 */
#include "outputs/cid_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace glowgrid {
namespace {

TEST(cid_store, an_installation_keeps_one_id_across_starts) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("cid_test_" + std::to_string(getpid()));
    // Neither the folder nor "deep" exists yet, so the first call has to create the whole path.
    const std::string file = (folder / "deep" / "e131-cid").string();
    uuid first{};
    uuid again{};
    std::string note;
    ASSERT_TRUE(installation_cid(file, first, note)) << note;
    EXPECT_TRUE(note.empty()) << note;
    ASSERT_TRUE(installation_cid(file, again, note)) << note;
    EXPECT_EQ(first, again);
    EXPECT_EQ(first[6] >> 4, 4); // a random (version 4) UUID
    std::string text;
    std::getline(std::ifstream(file), text);
    EXPECT_EQ(text, uuid_text(first));
    uuid parsed{};
    ASSERT_TRUE(parse_uuid_text(text, parsed));
    EXPECT_EQ(parsed, first);
    std::filesystem::remove_all(folder);
}

TEST(cid_store, the_default_place_is_the_users_state_folder) {
    const char* old_state = std::getenv("XDG_STATE_HOME");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old_state ? old_state : "";
    setenv("XDG_STATE_HOME", "/var/tmp/state", 1);
    EXPECT_EQ(default_cid_file(), "/var/tmp/state/glowgrid/e131-cid");
    unsetenv("XDG_STATE_HOME");
    // Guarantees HOME is set, since building a std::string from a null getenv result is undefined.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    EXPECT_EQ(default_cid_file(), std::string(std::getenv("HOME")) + "/.local/state/glowgrid/e131-cid");
    if (old_state) setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

TEST(cid_store, an_unwritable_place_falls_back_to_an_id_derived_from_the_machine) {
    if (!std::ifstream("/etc/machine-id")) GTEST_SKIP() << "no /etc/machine-id on this machine";
    uuid first{};
    uuid again{};
    std::string note;
    ASSERT_TRUE(installation_cid("/proc/no/such/place", first, note));
    EXPECT_NE(note.find("derived from /etc/machine-id"), std::string::npos) << note;
    ASSERT_TRUE(installation_cid("/proc/no/such/place", again, note));
    EXPECT_EQ(first, again);
}

TEST(cid_store, uuid_text_is_checked) {
    uuid id{};
    // Upper-case digits are accepted, but the text written back is lower case.
    EXPECT_TRUE(parse_uuid_text("0123abcd-4567-89ab-CDEF-0123456789ab", id));
    EXPECT_EQ(uuid_text(id), "0123abcd-4567-89ab-cdef-0123456789ab");
    // One digit short (35 characters, not 36), then a colon in a hyphen's place, then g, which is
    // no hex digit.
    EXPECT_FALSE(parse_uuid_text("0123abcd-4567-89ab-cdef-0123456789a", id));
    EXPECT_FALSE(parse_uuid_text("0123abcd:4567-89ab-cdef-0123456789ab", id));
    EXPECT_FALSE(parse_uuid_text("0123abcg-4567-89ab-cdef-0123456789ab", id));
}

} // namespace
} // namespace glowgrid
