// read_small_file: a named file is read whole only when it is a regular file within its
// limit; anything else (a device that never ends, a FIFO nobody writes, a folder) is
// refused at once, before a byte of it is read.
#include "host_io/small_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using glowgrid::read_small_file;
using glowgrid::small_file_fault;

TEST(small_file, only_a_regular_file_within_its_limit_is_read) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("small-file-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Creates the file and returns its path, so the table below makes its files while it is being
    // initialised, before the first read.
    const auto file_of = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    // Nobody ever opens this FIFO for writing, so a plain blocking open would hang the test
    // instead of failing it.
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link is judged by what it leads to: here a device that never ends, behind a name in an
    // ordinary folder.
    fs::create_symlink("/dev/zero", folder / "zero-link");
    // The limit passed below is 16 and is inclusive: 16 bytes are read, 17 are refused. A refused
    // file gives no text at all, not its first 16 bytes.
    const struct {
        std::string path;
        small_file_fault fault;
        std::string text;
    } cases[] = {
        {file_of("small", "24 lines\n"), small_file_fault::none, "24 lines\n"},
        {file_of("empty", ""), small_file_fault::none, ""},
        {file_of("at-limit", std::string(16, 'x')), small_file_fault::none, std::string(16, 'x')},
        {file_of("past-limit", std::string(17, 'x')), small_file_fault::too_large, ""},
        {(folder / "missing").string(), small_file_fault::cannot_open, ""},
        {folder.string(), small_file_fault::not_regular, ""},
        {"/dev/zero", small_file_fault::not_regular, ""},
        {(folder / "zero-link").string(), small_file_fault::not_regular, ""},
        {fifo, small_file_fault::not_regular, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const glowgrid::small_file got = read_small_file(c.path, 16);
        EXPECT_EQ(got.fault, c.fault);
        EXPECT_EQ(got.text, c.text);
    }
    fs::remove_all(folder);
}

TEST(small_file, a_problem_is_said_in_words_that_follow_the_files_name) {
    // No file is needed here: for these two faults the words follow from the fault, the limit and
    // the noun alone.
    glowgrid::small_file file;
    file.fault = small_file_fault::too_large;
    EXPECT_EQ(glowgrid::small_file_problem(file, 1024 * 1024, "a config file"),
              "more than 1 MiB, the most a config file may have");
    EXPECT_EQ(glowgrid::small_file_problem(file, 64 * 1024, "a map file"), "more than 64 KiB, the most a map file may have");
    file.fault = small_file_fault::not_regular;
    EXPECT_EQ(glowgrid::small_file_problem(file, 16, "an id file"), "not a regular file");
    // A failed open is described in the system's words, so this case takes the result of a real
    // attempt; limit and noun do not appear.
    EXPECT_EQ(glowgrid::small_file_problem(read_small_file("/no/such/file", 16), 16, "x"), "No such file or directory");
}

} // namespace
