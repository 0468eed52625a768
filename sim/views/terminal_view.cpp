// The terminal view keeps the terminal as it found it: keys are read without echo or
// line buffering, the board is drawn on the alternate screen with the cursor hidden, and
// all of that is undone on the way out, also after Ctrl-C (SIGINT ends play, it does not
// kill the program). Output is written whole, one frame at a time; the terminal's size is
// read for every frame, so a resize is followed at the next tick.
#include "views/terminal_view.h"

#include "board/led_mesh.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/player.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace glowgrid {
namespace {

constexpr const char* enter_view = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr const char* leave_view = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr const char* clear_line_end = "\x1b[K";

constexpr const char* running_line = " glowgrid: Q quits, C colour, S skip 1 s, P pause";
constexpr const char* paused_line = " paused: P resumes, N steps one tick";

// Writes all of `text` to standard output; false when the terminal has gone away.
bool write_all(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void append_colour(std::string& out, const char* layer, const led_colour& c) {
    char code[40];
    std::snprintf(code, sizeof code, "\x1b[%s;2;%ld;0;%ldm", layer, std::lround(c.red * 255.0f),
                  std::lround(c.blue * 255.0f));
    out += code;
}

// `line` cut to `columns` characters (it is plain ASCII) and cleared to the end. No
// newline follows: on the terminal's last row it would scroll the screen.
std::string fitted(const std::string& line, int columns) {
    return line.substr(0, static_cast<std::size_t>(std::max(columns, 0))) + clear_line_end;
}

// The terminal as the view found it, the keys and the drawing; play ends when the
// terminal has gone away (output fails or input ends).
class terminal_view final : public player_view, public frame_consumer {
public:
    terminal_view() {
        if (isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            // Keys arrive one by one and unseen; Ctrl-C still raises SIGINT.
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
        gone_ = !write_all(enter_view);
    }

    ~terminal_view() override {
        write_all(leave_view);
        if (changed_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }

    terminal_view(const terminal_view&) = delete;
    terminal_view& operator=(const terminal_view&) = delete;

    bool wait(std::chrono::microseconds time, int wake_fd) override {
        if (gone_) return false;
        pollfd watched[2] = {{keys_open_ ? STDIN_FILENO : -1, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int ready = poll_for(watched, 2, time);
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP)) != 0) read_keys();
        return !gone_;
    }

    void consume(const frame& shown) override {
        winsize size{};
        int columns = 80;
        int rows = 24;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
        }
        // After a resize the old picture may lie anywhere on the screen.
        std::string out = columns != columns_ || rows != rows_ ? "\x1b[2J\x1b[H" : "\x1b[H";
        columns_ = columns;
        rows_ = rows;
        out += terminal_screen(shown.panel, shown.view.red_factor, shown.view.blue_factor, shown.paused, columns, rows);
        if (!write_all(out)) gone_ = true;
    }

private:
    // Reads the keys waiting on standard input and applies them. An escape sequence (an
    // arrow key, say) is skipped whole; Escape alone quits.
    void read_keys() {
        char keys[64];
        const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
        // Input has ended: it is not watched any more, the view plays on.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) keys_open_ = false;
        for (ssize_t i = 0; i < n; ++i) {
            if (keys[i] == 27 && i + 1 < n && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
                i += 2;
                while (i < n && !(keys[i] >= 0x40 && keys[i] <= 0x7e)) ++i;
                continue;
            }
            if (const auto c = command_for_key(static_cast<unsigned char>(keys[i]))) player_apply(*c);
        }
    }

    termios saved_{};    // the settings before the view changed them
    bool changed_ = false;
    bool keys_open_ = true;
    bool gone_ = false;  // output failed: play ends
    int columns_ = 0;    // the size the last frame was drawn for
    int rows_ = 0;
};

} // namespace

std::string terminal_board(std::span<const std::uint8_t, show::panel_bytes> panel, float red, float blue) {
    std::string out;
    out.reserve(12 * 24 * 40);
    for (int row = 0; row < board_side; row += 2) {
        for (int column = 0; column < board_side; ++column) {
            append_colour(out, "38", led_colour_of(panel[static_cast<std::size_t>(board_side * row + column)], red, blue));
            append_colour(out, "48",
                          led_colour_of(panel[static_cast<std::size_t>(board_side * (row + 1) + column)], red, blue));
            out += "\u2580";
        }
        out += "\x1b[0m\n";
    }
    return out;
}

std::string terminal_screen(std::span<const std::uint8_t, show::panel_bytes> panel, float red, float blue, bool paused,
                            int columns, int rows) {
    if (columns < terminal_columns_needed || rows < terminal_rows_needed) {
        // The longest of these that fits, so the line never wraps; the last is cut to fit.
        const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
        const std::string needed = std::to_string(terminal_columns_needed) + "x" + std::to_string(terminal_rows_needed);
        const std::string lines[] = {"glowgrid: the terminal is " + size + "; the board needs " + needed,
                                     "terminal " + size + ", needs " + needed, "too small: " + needed};
        const auto width = static_cast<std::size_t>(std::max(columns - 1, 0));
        std::string line = lines[2].substr(0, width);
        for (const std::string& candidate : lines) {
            if (candidate.size() <= width) {
                line = candidate;
                break;
            }
        }
        // Nothing but that line: the rest of the screen is cleared.
        return "\x1b[0m" + line + "\x1b[J";
    }
    std::string out = terminal_board(panel, red, blue);
    // Each row's end, past the board, may hold what a smaller frame left there.
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 4)) out.insert(at, clear_line_end);
    out += "\x1b[0m" + fitted(paused ? paused_line : running_line, columns);
    return out + "\x1b[J";
}

int run_terminal(frame_consumer& outputs) {
    std::string why;
    if (!player_open(why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return e_fail;
    }
    player_catch_signals();
    {
        terminal_view view;
        player_add_consumer(outputs);
        player_add_consumer(view);
        player_run(view);
        player_remove_consumer(view);
        player_remove_consumer(outputs);
    }
    player_close();
    return 0;
}

} // namespace glowgrid
