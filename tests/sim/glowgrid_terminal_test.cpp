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

    // Where the board is in the pane, from its half blocks: first row and column, cells
    // across and rows down; all 0 when there is none, or when its rows do not line up.
    struct board_box {
        int top = 0, left = 0, width = 0, height = 0;
        bool operator==(const board_box&) const = default;
    };
    board_box board_in_pane() {
        const std::string text = screen(false);
        board_box box;
        int row = 0;
        for (std::size_t start = 0; start < text.size(); ++row) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const std::size_t first = line.find("\u2580");
            if (first == std::string::npos) continue;
            // The blanks before it are one byte each, the half blocks three.
            const int left = static_cast<int>(first);
            const int width = static_cast<int>((line.find_last_of("\x80") + 1 - first) / 3);
            if (box.height == 0) box = {row, left, width, 0};
            if (left != box.left || width != box.width || row != box.top + box.height) return {};
            ++box.height;
        }
        return box;
    }

    bool board_at(const board_box& wanted, std::chrono::seconds patience = 60s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            if (board_in_pane() == wanted) return true;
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
// The same at two cells an LED and more: the first cell is the top-left LED alone.
constexpr const char* red_corner_scaled = "\x1b[38;2;252;0;0m\x1b[48;2;252;0;0m";
constexpr const char* blue_corner_scaled = "\x1b[38;2;0;0;252m\x1b[48;2;0;0;252m";

TEST_F(glowgrid_terminal, without_a_display_it_plays_in_the_terminal_and_q_restores_it) {
    start("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 ./glowgrid");
    // 80 × 30: each LED two cells across, the board 48 cells by 24 rows in the middle,
    // the line of keys under it.
    ASSERT_TRUE(screen_shows(red_corner_scaled, true)) << screen(true);
    EXPECT_TRUE(board_at({2, 16, 48, 24})) << screen(false);
    EXPECT_TRUE(line_shows(26, "       Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen")) << screen(false);

    tmux({"send-keys", "c"});
    EXPECT_TRUE(screen_shows(blue_corner_scaled, true)) << screen(true);
    tmux({"send-keys", "C"});
    EXPECT_TRUE(screen_shows(red_corner_scaled, true)) << screen(true);
    // The line under the board says exactly what holds, nothing of the line before.
    tmux({"send-keys", "p"});
    EXPECT_TRUE(line_shows(26, "  paused: P resume, N step, S skip 1 s, C colour, Q/Esc quit, F11 full screen")) << screen(false);
    tmux({"send-keys", "P"});
    EXPECT_TRUE(line_shows(26, "       Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen")) << screen(false);
    tmux({"send-keys", "q"});
    EXPECT_EQ(exit_status(), 0);
    expect_terminal_restored();
    // The one line saying why there is no window stays on the normal screen.
    EXPECT_NE(screen(false).find("glowgrid: no display to open a window on; playing the show in the terminal instead"),
              std::string::npos)
        << screen(false);
}

// The board grows and shrinks by whole cells with the terminal and stays in its middle,
// at once when the terminal is resized, paused or not; F11, which the terminal passes on
// here, asks it to go full screen.
TEST_F(glowgrid_terminal, the_board_fills_the_terminal_by_whole_cells_and_follows_a_resize) {
    start("ASAN_OPTIONS=detect_leaks=0 ./glowgrid --terminal", 80, 24);
    ASSERT_TRUE(screen_shows(red_corner, true)) << screen(true);
    // 80 × 24: one cell an LED, 24 by 12 rows, 28 cells from either side, 5 rows above
    // and 6 below with the keys.
    EXPECT_TRUE(board_at({5, 28, 24, 12})) << screen(false);
    EXPECT_TRUE(line_shows(17, "       Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen")) << screen(false);

    tmux({"send-keys", "p"});
    EXPECT_TRUE(line_shows(17, "  paused: P resume, N step, S skip 1 s, C colour, Q/Esc quit, F11 full screen")) << screen(false);
    tmux({"resize-window", "-x", "200", "-y", "60"});
    // 200 × 60: four cells an LED, 96 by 48 rows, 52 cells from either side.
    EXPECT_TRUE(board_at({5, 52, 96, 48})) << screen(false);
    EXPECT_TRUE(screen_shows(red_corner_scaled, true)) << screen(true);
    EXPECT_TRUE(line_shows(53, std::string(54, ' ') +
                                   "paused: P resumes, N steps one tick, S skips 1 s, C colour, Q or Esc quits, F11 full screen"))
        << screen(false);
    tmux({"send-keys", "P"});
    EXPECT_TRUE(line_shows(53, std::string(52, ' ') +
                                   "glowgrid: Q or Esc quits, C colour, S skips 1 s, P pauses, N steps while paused, F11 full "
                                   "screen"))
        << screen(false);

    // What glowgrid writes to the terminal, from here on.
    const std::string written = folder.file("written");
    ASSERT_EQ(tmux({"pipe-pane", "-o", "cat > '" + written + "'"}).status, 0);
    tmux({"send-keys", "F11"});
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (read_file(written).find("\x1b[10;2t") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(read_file(written).find("\x1b[10;2t"), std::string::npos);
    tmux({"pipe-pane"});

    // Back to the size it started at, so the settings compare equal.
    tmux({"resize-window", "-x", "80", "-y", "24"});
    EXPECT_TRUE(board_at({5, 28, 24, 12})) << screen(false);
    tmux({"send-keys", "q"});
    EXPECT_EQ(exit_status(), 0);
    expect_terminal_restored();
}

TEST_F(glowgrid_terminal, ctrl_c_and_escape_end_the_view_and_restore_the_terminal) {
    for (const char* key : {"C-c", "Escape"}) {
        SCOPED_TRACE(key);
        // A server of its own for each round: the one just killed may still hold its
        // socket for a moment, and a new session on it then fails.
        socket = folder.file((std::string("tmux-") + key + ".socket").c_str());
        std::remove(folder.file("status").c_str());
        start("ASAN_OPTIONS=detect_leaks=0 ./glowgrid --terminal", 80, 24);
        ASSERT_TRUE(screen_shows(red_corner, true)) << screen(true);
        // An arrow key's or F11's escape sequence is not Escape: the C after them still
        // swaps the colour, and the view plays on.
        tmux({"send-keys", "Up", "F11", "c"});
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
    tmux({"resize-window", "-x", "80", "-y", "13"});
    EXPECT_TRUE(screen_shows(red_corner, true)) << screen(true);
    EXPECT_TRUE(board_at({0, 28, 24, 12})) << screen(false);
    EXPECT_TRUE(line_shows(12, "       Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen")) << screen(false);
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
