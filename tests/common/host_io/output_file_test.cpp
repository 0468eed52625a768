// output_file: what stands at the target path is never damaged. Regular files are
// replaced whole, devices, FIFOs and standard output are written straight, links are
// followed, and temporary files of killed runs are tidied away.
#include "host_io/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Reads up to end of file; a path that cannot be opened gives an empty string, just as an empty
// file does. On a FIFO the open waits for a writer and the read ends once the last writer has
// closed.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Writes `text` to `target` in one go; the reason when it fails.
std::string write_whole(const std::string& target, const std::string& text) {
    glowgrid::output_file file;
    std::string why;
    // The chain stops at the first step that fails and hands back its reason. The object dies on
    // every return, so a target that failed half way is dropped without a commit.
    if (!file.open(target, why) || !file.write(bytes_of(text), why) || !file.commit(why)) return why;
    return {};
}

// A process id that is certainly not running: a child that has been reaped.
long dead_pid() {
    const pid_t pid = fork();
    // _exit skips the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise run or print twice.
    if (pid == 0) _exit(0);
    // Until it is reaped, an ended child stays a zombie whose id still counts as existing.
    waitpid(pid, nullptr, 0);
    return pid;
}

class output_file_test : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / ("output-file-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        // Hidden names are listed too, so a temporary file left behind shows up. The iterator's
        // order is unspecified, hence the sort.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder_;
};

// Regular targets, new or old, linked or not: the file named ends up with the new bytes,
// the link stays a link, and nothing else is left in the folder.
TEST_F(output_file_test, replaces_the_file_a_name_or_a_link_names_and_leaves_nothing_else) {
    struct case_ {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, contents
        std::vector<std::pair<std::string, std::string>> links; // name, what it points to
        std::string target;
        std::string written; // the file that must hold the new bytes
    } const cases[] = {
        {"a new file", {}, {}, "new.pak", "new.pak"},
        {"an old file", {{"old.pak", "old"}}, {}, "old.pak", "old.pak"},
        {"a link to a file", {{"real.pak", "old"}}, {{"link.pak", "real.pak"}}, "link.pak", "real.pak"},
        {"a link to a link", {{"real.pak", "old"}}, {{"a.pak", "b.pak"}, {"b.pak", "real.pak"}}, "a.pak", "real.pak"},
        {"a dangling link", {}, {{"link.pak", "made.pak"}}, "link.pak", "made.pak"},
        {"a name of 255 bytes", {}, {}, std::string(251, 'n') + ".pak", std::string(251, 'n') + ".pak"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::vector<std::string> expected_names;
        for (const auto& [name, text] : c.files) {
            std::ofstream(path(name)) << text;
            expected_names.push_back(name);
        }
        // The targets are bare names, which the system resolves from the folder holding the link,
        // not from the working directory.
        for (const auto& [name, to] : c.links) {
            fs::create_symlink(to, path(name));
            expected_names.push_back(name);
        }
        // The written file may be in the list already: "a link to a file" gives real.pak,
        // link.pak, real.pak, and unique drops the repeat only after the sort. For the dangling
        // link, made.pak is a new name.
        expected_names.push_back(c.written);
        std::sort(expected_names.begin(), expected_names.end());
        expected_names.erase(std::unique(expected_names.begin(), expected_names.end()), expected_names.end());

        EXPECT_EQ(write_whole(path(c.target), "new bytes"), "");
        EXPECT_EQ(contents(path(c.written)), "new bytes");
        // symlink_status does not follow links, so a link standing at this name would fail here,
        // and a link replaced by a file would fail in the loop below.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(c.written))));
        for (const auto& [name, to] : c.links) EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path(name))));
        EXPECT_EQ(names(), expected_names);
    }
}

TEST_F(output_file_test, a_replaced_file_keeps_its_permissions_and_an_abandoned_one_is_untouched) {
    std::ofstream(path("kept")) << "old";
    // With the common umask of 022 a new file gets 0644, so a replacement that did not take over
    // the old mode would show.
    chmod(path("kept").c_str(), 0600);
    EXPECT_EQ(write_whole(path("kept"), "new"), "");
    EXPECT_EQ(fs::status(path("kept")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    {
        glowgrid::output_file file;
        std::string why;
        ASSERT_TRUE(file.open(path("kept"), why)) << why;
        ASSERT_TRUE(file.write(bytes_of("half"), why));
    } // dropped without commit
    EXPECT_EQ(contents(path("kept")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"kept"});
}

TEST_F(output_file_test, a_device_is_written_in_place_and_a_full_one_fails) {
    glowgrid::output_file file;
    std::string why;
    // /dev/full opens normally and fails each write with ENOSPC, so the error must come out of
    // write, not of open or commit.
    ASSERT_TRUE(file.open("/dev/full", why)) << why;
    EXPECT_TRUE(file.straight());
    EXPECT_FALSE(file.write(bytes_of("x"), why));
    EXPECT_EQ(why, "cannot write /dev/full: No space left on device");
    file.abandon();
    // The node must still be a character device: abandoning may neither remove it nor put a
    // regular file in its place.
    struct stat st{};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    EXPECT_EQ(write_whole("/dev/null", "gone"), "");
}

TEST_F(output_file_test, a_fifo_is_written_straight_and_a_reader_that_leaves_is_a_failure) {
    // By default SIGPIPE would end the whole test process; ignored, it lets the write return EPIPE
    // instead.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string read_back;
    // Opening a FIFO to read waits for a writer, so the reader needs its own thread. It ends only
    // when write_whole has closed its end, and read_back may be looked at only after the join.
    std::thread reader([&] { read_back = contents(path("pipe")); });
    EXPECT_EQ(write_whole(path("pipe"), "through the pipe"), "");
    reader.join();
    EXPECT_EQ(read_back, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(path("pipe")));

    // A reader that opens and closes at once: the write meets EPIPE.
    std::thread leaver([&] { close(open(path("pipe").c_str(), O_RDONLY)); });
    glowgrid::output_file file;
    std::string why;
    ASSERT_TRUE(file.open(path("pipe"), why)) << why;
    // The read end must be closed before the write starts; otherwise the bytes could land in the
    // pipe's buffer and the write could succeed.
    leaver.join();
    EXPECT_FALSE(file.write(std::vector<std::uint8_t>(1 << 16, 1), why));
    EXPECT_EQ(why, "cannot write " + path("pipe") + ": Broken pipe");
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

TEST_F(output_file_test, refuses_a_folder_and_a_missing_folder_in_one_line) {
    fs::create_directories(path("sub"));
    EXPECT_EQ(write_whole(path("sub"), "x"), "cannot write " + path("sub") + ": it is a folder");
    // The reason is the system's text for ENOENT. The check on names below also shows that the
    // missing folder was not created on the way.
    EXPECT_EQ(write_whole(path("none/x.pak"), "x"), "cannot write " + path("none/x.pak") + ": No such file or directory");
    EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

// A file name may have 255 bytes on the usual Linux file systems. In the form .name.partial-pid,
// 230 bytes become 240 plus the digits and fit, while 246 become 256 before the first digit, so
// long names have to be shortened. Plain cutting would not do: the last pair differs only in byte
// 255, and two targets would share one temporary file.
TEST_F(output_file_test, temporary_names_fit_a_file_system_for_every_target_name) {
    for (const std::size_t length : {1u, 200u, 230u, 246u, 255u}) {
        const std::string name(length, 'a');
        const std::string temporary = fs::path(glowgrid::partial_name(path(name))).filename().string();
        EXPECT_LE(temporary.size(), 255u) << length;
        EXPECT_EQ(temporary[0], '.');
    }
    // Two long names that differ only at the end get different temporary names.
    EXPECT_NE(glowgrid::partial_name(path(std::string(254, 'a') + "1")),
              glowgrid::partial_name(path(std::string(254, 'a') + "2")));
}

TEST_F(output_file_test, leftovers_of_dead_runs_are_removed_and_those_of_live_ones_kept) {
    const std::string dead = std::to_string(dead_pid());
    // The parent process is running and is not this one, so its file stands for another run still
    // at work.
    const std::string alive = std::to_string(getppid());
    std::ofstream(path(".x.pak.partial-" + dead)) << "stale";
    std::ofstream(path(".other.mp4.partial-" + dead)) << "stale";
    fs::create_directories(path(".frames.partial-" + dead + "/sub"));
    std::ofstream(path("x.pak.tmp" + dead)) << "stale, from the old naming";
    std::ofstream(path(".x.pak.partial-" + alive)) << "still being written";
    std::ofstream(path(".x.pak.partial-" + dead + "x")) << "not ours";
    std::ofstream(path("notes.partial-" + dead)) << "not hidden, not ours";

    EXPECT_EQ(write_whole(path("x.pak"), "new"), "");
    std::vector<std::string> expected{".x.pak.partial-" + alive, ".x.pak.partial-" + dead + "x",
                                      "notes.partial-" + dead, "x.pak"};
    // The ids decide the order, and they compare as text: 1000 sorts before 900. The list
    // therefore cannot be written down in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

} // namespace
