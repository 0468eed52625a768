// The two hosts of docs/hosting.md, built from the page, run in the run directory: each
// must print, every 24 ticks and after the last, the frame the show itself draws.
#include "runtime/board.h"
#include "support/child_process.h"
#include "support/show_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using board_text = std::vector<std::string>; // 24 rows of 24 characters

// The page's text form of a panel: " .:-=+*#%@" from dark to full.
board_text as_text(const std::uint8_t* panel) {
    static const char shades[] = " .:-=+*#%@";
    board_text rows;
    for (int row = 0; row < show::board_side; ++row) {
        std::string line;
        for (int column = 0; column < show::board_side; ++column)
            line += shades[panel[row * show::board_side + column] * 10 / (show::top_level + 1)];
        rows.push_back(line);
    }
    return rows;
}

// The boards a host printed: blocks of lines, each ended by an empty line.
std::vector<board_text> boards_in(const std::string& out) {
    std::vector<board_text> boards(1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            boards.emplace_back();
        else
            boards.back().push_back(line);
    }
    if (boards.back().empty()) boards.pop_back();
    return boards;
}

// The show's own frames after the given ticks, from a fresh copy of the library.
std::vector<board_text> expected_boards(const std::vector<int>& ticks) {
    test_support::show_instance reference;
    reference.initialize();
    std::vector<board_text> boards;
    int done = 0;
    for (const int tick : ticks) {
        for (; done < tick; ++done) {
            reference.step();
            reference.render();
        }
        boards.push_back(as_text(reference.matrixaddr()));
    }
    reference.destroy();
    return boards;
}

void expect_plays_the_show(const std::vector<std::string>& command) {
    // 50 ticks take about two seconds of real time; boards after ticks 24, 48 and 50.
    test_support::spawn_options in_run_folder;
    in_run_folder.working_directory = SHOW_RUN_DIR;
    const test_support::run_result result = test_support::run(command, in_run_folder, std::chrono::seconds(60));
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(boards_in(result.out), expected_boards({24, 48, 50}));
}

TEST(hosting_page, the_c_host_plays_the_show) { expect_plays_the_show({C_HOST_PATH, "50"}); }

TEST(hosting_page, the_python_host_plays_the_show) {
    if (std::string(PYTHON_HOST_PATH).empty()) GTEST_SKIP() << "no python3, or a sanitizer build";
    expect_plays_the_show({PYTHON3_PATH, PYTHON_HOST_PATH, "50"});
}

} // namespace
