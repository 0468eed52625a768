// The terminal view as a person sees it: glowgrid in a tmux pane (a private tmux server),
// the screen read back with capture-pane, keys sent with send-keys, and the terminal's
// settings compared before and after.
#include "run_folder.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::read_file;
using test_support::run_folder;

class glowgrid_terminal : public ::testing::Test {
protected:
    run_folder folder;
    std::string socket = folder.file("tmux.socket");

    ~glowgrid_terminal() override { tmux({"kill-server"}); }

    test_support::run_result tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", socket});
        return test_support::run(args, {}, 20s);
    }

    // Starts `command` in a pane of columns × rows (80 × 30 unless told) with the folder
    // as working directory; the pane notes the terminal settings before and after, and
    // glowgrid's exit status. Like an interactive shell, the pane's shell outlives a
    // Ctrl-C meant for its command.
    void start(const std::string& command, int columns = 80, int rows = 30) {
        const std::string script = "trap true INT; cd '" + folder.path().string() +
                                   "' && stty -a > stty_before && " + command +
                                   "; echo $? > status; stty -a > stty_after; sleep 600";
        ASSERT_EQ(tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "sh", "-c",
                        script})
                      .status,
                  0);
    }

    // Line `n` (from 0) of the pane as text, without the blanks at its end.
    std::string screen_line(int n) {
        const std::string text = screen(false);
        std::size_t start = 0;
        for (int i = 0; i < n && start != std::string::npos; ++i) {
            start = text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        if (start == std::string::npos) return "";
        std::string line = text.substr(start, text.find('\n', start) - start);
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }

    bool line_shows(int n, const std::string& text, std::chrono::seconds patience = 60s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            if (screen_line(n) == text) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string screen(bool colours) {
        return tmux(colours ? std::vector<std::string>{"capture-pane", "-p", "-e"}
                            : std::vector<std::string>{"capture-pane", "-p", "-J"})
            .out;
    }

    bool screen_shows(const std::string& text, bool colours, std::chrono::seconds patience = 60s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            if (screen(colours).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::optional<int> exit_status(std::chrono::seconds patience = 60s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            const std::string status = read_file(folder.file("status"));
            if (!status.empty() && status.back() == '\n') return std::atoi(status.c_str());
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // The pane is back on the normal screen with its cursor shown, and the terminal's
    // settings are as they were before.
    void expect_terminal_restored() {
        EXPECT_EQ(tmux({"display-message", "-p", "#{alternate_on} #{cursor_flag}"}).out, "0 1\n");
        const std::string before = read_file(folder.file("stty_before"));
        EXPECT_FALSE(before.empty());
        // The pane's shell notes the settings just after the status.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (read_file(folder.file("stty_after")).size() < before.size() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(read_file(folder.file("stty_after")), before);
    }
};

// The pattern show's top-left LED (level 63) over the dark one below it: the first
// cell of the board, in red and after C in blue.
constexpr const char* red_corner = "\x1b[38;2;252;0;0m\x1b[48;2;64;0;0m";
constexpr const char* blue_corner = "\x1b[38;2;0;0;252m\x1b[48;2;0;0;64m";

TEST_F(glowgrid_terminal, without_a_display_it_plays_in_the_terminal_and_q_restores_it) {
    start("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 ./glowgrid");
    ASSERT_TRUE(screen_shows(red_corner, true)) << screen(true);
    // The board: 12 rows of 24 half blocks, and the line of keys under it.
    const std::string text = screen(false);
    std::string row;
    for (int i = 0; i < 24; ++i) row += "\u2580";
    EXPECT_NE(text.find(row + "\n" + row), std::string::npos) << text;
    EXPECT_NE(text.find("Q quits, C colour, S skip 1 s, P pause"), std::string::npos) << text;

    tmux({"send-keys", "c"});
    EXPECT_TRUE(screen_shows(blue_corner, true)) << screen(true);
    tmux({"send-keys", "C"});
    EXPECT_TRUE(screen_shows(red_corner, true)) << screen(true);
    // The status line under the board says exactly what holds, nothing of the line before.
    tmux({"send-keys", "p"});
    EXPECT_TRUE(line_shows(12, " paused: P resumes, N steps one tick")) << screen(false);
    tmux({"send-keys", "P"});
    EXPECT_TRUE(line_shows(12, " glowgrid: Q quits, C colour, S skip 1 s, P pause")) << screen(false);
    tmux({"send-keys", "q"});
    EXPECT_EQ(exit_status(), 0);
    expect_terminal_restored();
    // The one line saying why there is no window stays on the normal screen.
    EXPECT_NE(screen(false).find("glowgrid: no display to open a window on; playing the show in the terminal instead"),
              std::string::npos)
        << screen(false);
}

TEST_F(glowgrid_terminal, ctrl_c_and_escape_end_the_view_and_restore_the_terminal) {
    for (const char* key : {"C-c", "Escape"}) {
        SCOPED_TRACE(key);
        // A server of its own for each round: the one just killed may still hold its
        // socket for a moment, and a new session on it then fails.
        socket = folder.file((std::string("tmux-") + key + ".socket").c_str());
        std::remove(folder.file("status").c_str());
        start("ASAN_OPTIONS=detect_leaks=0 ./glowgrid --terminal");
        ASSERT_TRUE(screen_shows(red_corner, true)) << screen(true);
        // An arrow key's escape sequence is not Escape: the C after it still swaps the
        // colour, and the view plays on.
        tmux({"send-keys", "Up", "c"});
        EXPECT_TRUE(screen_shows(blue_corner, true)) << screen(true);
        EXPECT_EQ(read_file(folder.file("status")), "");
        tmux({"send-keys", key});
        EXPECT_EQ(exit_status(), 0);
        expect_terminal_restored();
        tmux({"kill-server"});
    }
}

TEST_F(glowgrid_terminal, a_terminal_smaller_than_the_board_says_so_in_one_line_until_it_grows) {
    start("ASAN_OPTIONS=detect_leaks=0 ./glowgrid --terminal", 80, 8);
    ASSERT_TRUE(screen_shows("glowgrid: the terminal is 80x8; the board needs 24x13", false)) << screen(false);
    EXPECT_EQ(screen_line(1), "") << screen(false);
    tmux({"resize-window", "-x", "80", "-y", "30"});
    EXPECT_TRUE(screen_shows(red_corner, true)) << screen(true);
    EXPECT_TRUE(line_shows(12, " glowgrid: Q quits, C colour, S skip 1 s, P pause")) << screen(false);
    EXPECT_EQ(screen(false).find("needs 24x13"), std::string::npos) << screen(false);
    tmux({"resize-window", "-x", "20", "-y", "30"});
    EXPECT_TRUE(line_shows(0, "too small: 24x13")) << screen(false);
    // Back to the size it started at, so the settings compare equal.
    tmux({"resize-window", "-x", "80", "-y", "8"});
    EXPECT_TRUE(line_shows(0, "glowgrid: the terminal is 80x8; the board needs 24x13")) << screen(false);
    tmux({"send-keys", "q"});
    EXPECT_EQ(exit_status(), 0);
    expect_terminal_restored();
}

} // namespace
