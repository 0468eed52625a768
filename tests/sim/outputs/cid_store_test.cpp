#include "outputs/cid_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace glowgrid {
namespace {

// Kept across starts, readable by this user only.
TEST(cid_store, an_installation_keeps_one_id_across_starts) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("cid_test_" + std::to_string(getpid()));
    const std::string file = (folder / "deep" / "e131-cid").string();
    uuid first{};
    uuid again{};
    std::string note;
    ASSERT_TRUE(installation_cid(file, first, note)) << note;
    EXPECT_TRUE(note.empty()) << note;
    ASSERT_TRUE(installation_cid(file, again, note)) << note;
    EXPECT_EQ(first, again);
    EXPECT_EQ(first[6] >> 4, 4); // a random (version 4) UUID
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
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
    const std::string saved = old_state ? old_state : "";
    setenv("XDG_STATE_HOME", "/var/tmp/state", 1);
    EXPECT_EQ(default_cid_file(), "/var/tmp/state/glowgrid/e131-cid");
    unsetenv("XDG_STATE_HOME");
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
    // A well-formed random-looking UUID that gives nothing of the machine's id away: none
    // of its halves appears in the id that every packet carries.
    EXPECT_EQ(first[6] >> 4, 4);
    EXPECT_EQ(first[8] >> 6, 2);
    std::string machine;
    std::getline(std::ifstream("/etc/machine-id"), machine);
    std::string sent = uuid_text(first);
    sent.erase(std::remove(sent.begin(), sent.end(), '-'), sent.end());
    ASSERT_EQ(machine.size(), 32u);
    for (const std::string& half : {machine.substr(0, 16), machine.substr(16)})
        EXPECT_EQ(sent.find(half.substr(0, 8)), std::string::npos) << half;
}

// The id is written under a fresh name opened without following a link, then renamed:
// a link planted where the temporary file goes leaves the file it names untouched. By the
// old fixed name it is simply not used; by the name of this very process it makes the
// write fail, and the id is derived from the machine instead.
TEST(cid_store, a_planted_link_is_never_written_through) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("cid_links_" + std::to_string(getpid()));
    const struct {
        std::string planted;
        bool kept; // the id file is written
    } cases[] = {
        {"e131-cid.partial", true},
        {".e131-cid.partial-" + std::to_string(getpid()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planted);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path victim = folder / "victim";
        std::ofstream(victim) << "precious\n";
        std::filesystem::create_symlink(victim, folder / c.planted);
        uuid id{};
        std::string note;
        ASSERT_TRUE(installation_cid((folder / "e131-cid").string(), id, note)) << note;
        std::string text;
        std::getline(std::ifstream(victim), text);
        EXPECT_EQ(text, "precious");
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / c.planted)));
        EXPECT_EQ(std::filesystem::exists(folder / "e131-cid"), c.kept);
        EXPECT_EQ(note.empty(), c.kept) << note;
    }
    std::filesystem::remove_all(folder);
}

// Only a small regular file is read for the id: a device that never ends or a FIFO that
// nobody writes is not waited on, and the id is derived from the machine instead.
TEST(cid_store, a_device_or_a_fifo_is_not_read_as_an_id) {
    if (!std::ifstream("/etc/machine-id")) GTEST_SKIP() << "no /etc/machine-id on this machine";
    const std::string fifo = std::filesystem::temp_directory_path() / ("cid_fifo_" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(file);
        uuid id{};
        std::string note;
        ASSERT_TRUE(installation_cid(file, id, note));
        EXPECT_EQ(note, "cannot keep an E1.31 source id in '" + file +
                            "' (not a regular file); using one derived from /etc/machine-id");
    }
    unlink(fifo.c_str());
}

TEST(cid_store, uuid_text_is_checked) {
    uuid id{};
    EXPECT_TRUE(parse_uuid_text("0123abcd-4567-89ab-CDEF-0123456789ab", id));
    EXPECT_EQ(uuid_text(id), "0123abcd-4567-89ab-cdef-0123456789ab");
    EXPECT_FALSE(parse_uuid_text("0123abcd-4567-89ab-cdef-0123456789a", id));
    EXPECT_FALSE(parse_uuid_text("0123abcd:4567-89ab-cdef-0123456789ab", id));
    EXPECT_FALSE(parse_uuid_text("0123abcg-4567-89ab-cdef-0123456789ab", id));
}

} // namespace
} // namespace glowgrid
