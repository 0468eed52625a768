// log_line: standard error a pipe that nobody reads holds up no caller; once it is read
// again, the lines that fitted come out whole and in order, followed by one line that
// counts the ones left out.
#include "host_io/log_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(log_line, a_stalled_standard_error_holds_up_no_caller_and_what_was_left_out_is_counted) {
    ASSERT_TRUE(glowgrid::log_flush(30s));
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    // The smallest pipe the system gives (a page): a few dozen lines fill it.
    fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
    const int saved = dup(STDERR_FILENO);
    ASSERT_EQ(dup2(pipe_ends[1], STDERR_FILENO), STDERR_FILENO);
    close(pipe_ends[1]);

    // 2,000 lines of 80 bytes: far more than the pipe and the log's own room together.
    constexpr int lines = 2000;
    auto logging = std::async(std::launch::async, [] {
        for (int i = 0; i < lines; ++i) {
            std::string line = "line " + std::to_string(i) + " ";
            line.resize(79, '.');
            glowgrid::log_line(line);
        }
    });
    const bool returned = logging.wait_for(60s) == std::future_status::ready;
    // Nobody reads yet, so the writer cannot catch up.
    EXPECT_FALSE(glowgrid::log_flush(50ms));

    std::string said;
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(glowgrid::log_flush(30s));
    dup2(saved, STDERR_FILENO);
    close(saved);
    reader.join();
    close(pipe_ends[0]);
    ASSERT_TRUE(returned) << "log_line waited for standard error";

    std::vector<std::string> got;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_GE(got.size(), 2u);
    const std::string count = got.back();
    got.pop_back();
    EXPECT_LT(got.size(), static_cast<std::size_t>(lines));
    // Whole lines in the order they were given; those left out while the log was full
    // may lie anywhere between them, once the writer has made room again.
    int last = -1;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].rfind("line ", 0), 0u) << got[i];
        const int number = std::stoi(got[i].substr(5));
        EXPECT_GT(number, last) << got[i];
        last = number;
        EXPECT_EQ(got[i], [&] {
            std::string line = "line " + std::to_string(number) + " ";
            line.resize(79, '.');
            return line;
        }());
    }
    EXPECT_EQ(count, "glowgrid: " + std::to_string(lines - static_cast<int>(got.size())) +
                         " lines of this log could not be written in time and were left out");
    EXPECT_EQ(said.back(), '\n');
}

} // namespace
