// start_child: a program is started with the descriptors it is given, a missing one is
// reported in one line, and a child asked to die with its parent does so even when the
// parent is killed outright.
#include "host_io/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// True once `pid` is gone or a zombie, polled under a generous deadline.
bool ends_within(pid_t pid, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, name, state;
        if (!(stat >> pid_field >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(child_process, runs_a_program_with_the_descriptors_given_and_reports_its_status) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string why;
    const pid_t pid = glowgrid::start_child({{"sh", "-c", "echo hello; exit 3"}, -1, out[1], -1, false, false}, why);
    close(out[1]);
    ASSERT_GT(pid, 0) << why;
    char text[16] = {};
    EXPECT_EQ(read(out[0], text, sizeof text), 6);
    close(out[0]);
    EXPECT_STREQ(text, "hello\n");
    EXPECT_EQ(glowgrid::describe_status(glowgrid::wait_child(pid)), "exited with status 3");
}

TEST(child_process, a_program_that_is_not_there_is_reported_in_one_line) {
    std::string why;
    EXPECT_EQ(glowgrid::start_child({{"no-such-program-here"}, -1, -1, -1, false, false}, why), -1);
    EXPECT_EQ(why, "cannot start no-such-program-here: not found in PATH");
    // A file that is not executable.
    const std::string plain = ::testing::TempDir() + "/not-a-program-" + std::to_string(getpid());
    std::ofstream(plain) << "text\n";
    chmod(plain.c_str(), 0644);
    EXPECT_EQ(glowgrid::start_child({{plain}, -1, -1, -1, false, false}, why), -1);
    EXPECT_EQ(why, "cannot start " + plain + ": Permission denied");
    unlink(plain.c_str());
}

TEST(child_process, a_child_that_dies_with_its_parent_ends_when_the_parent_is_killed) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The parent: starts the long sleep, says its pid, and waits to be killed.
    const pid_t parent = fork();
    if (parent == 0) {
        std::string why;
        const pid_t child = glowgrid::start_child({{"sleep", "600"}, -1, -1, -1, true, true}, why);
        [[maybe_unused]] const ssize_t n = write(report[1], &child, sizeof child);
        pause();
        _exit(0);
    }
    close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(kill(child, 0), 0); // running while its parent lives
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    EXPECT_TRUE(ends_within(child, std::chrono::seconds(30)));
    kill(child, SIGKILL); // in case it did not
}

} // namespace
