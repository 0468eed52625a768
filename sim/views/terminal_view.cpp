// The terminal view keeps the terminal as it found it: keys are read without echo or
// line buffering, the board is drawn on the alternate screen with the cursor hidden, and
// all of that is undone on the way out, also after Ctrl-C (SIGINT ends play, it does not
// kill the program). Output is written whole, one frame at a time. The terminal's size is
// read for every frame, and a resize (SIGWINCH, noted through a pipe the view waits on)
// draws the last frame again at once, so a paused show follows it as well.
//
// A frame says each colour once where it changes, not once per cell: at the largest
// scales a screen holds thousands of cells, most of them the same as the one before.
#include "views/terminal_view.h"

#include "host/led_mesh.h"
#include "host/commands.h"
#include "host/player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace glowgrid {
namespace {

constexpr const char* enter_view = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr const char* leave_view = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr const char* reset_colours = "\x1b[0m";
constexpr const char* clear_line = "\x1b[2K";

// What F11 sends when the terminal passes it on, and the request that asks the terminal
// to switch full screen (honoured where the terminal allows programs to; most terminals
// take F11 for themselves and do the same).
constexpr std::string_view f11_keys = "\x1b[23~";
constexpr const char* toggle_full_screen = "\x1b[10;2t";

// The key lines, longest first: the longest that fits the terminal is shown. Every key
// of the view is in each.
constexpr std::array<std::string_view, 4> running_lines{
    "glowgrid: Q or Esc quits, C colour, S skips 1 s, P pauses, N steps while paused, F11 full screen",
    "Q/Esc quit, C colour, S skip 1 s, P pause, N step, F11 full screen",
    "Q quit C colour S skip P pause N step F11",
    "Q C S P N F11",
};
constexpr std::array<std::string_view, 4> paused_lines{
    "paused: P resumes, N steps one tick, S skips 1 s, C colour, Q or Esc quits, F11 full screen",
    "paused: P resume, N step, S skip 1 s, C colour, Q/Esc quit, F11 full screen",
    "paused: P resume N step S C Q F11",
    "paused: P N S C Q F11",
};

// The write end of the pipe the SIGWINCH handler writes to; -1 while no view runs.
constinit volatile std::sig_atomic_t resize_pipe_write = -1;

void on_resize(int) {
    const int fd = resize_pipe_write;
    if (fd < 0) return;
    // The interrupted code may be about to read errno.
    const int saved_errno = errno;
    // A full pipe means a redraw is pending already: what write says does not matter.
    [[maybe_unused]] const ssize_t written = write(fd, "", 1);
    errno = saved_errno;
}

// Writes all of `text` to standard output; false when the terminal has gone away.
bool write_all(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An LED's flat colour as the 8-bit red and blue a cell is given (green is always 0).
struct cell_colour {
    long red;
    long blue;
    bool operator==(const cell_colour&) const = default;
};

cell_colour colour_of(std::uint8_t v, float red, float blue) {
    const led_colour c = led_colour_of(v, red, blue);
    return {std::lround(c.red * 255.0f), std::lround(c.blue * 255.0f)};
}

void append_colour(std::string& out, const char* layer, cell_colour c) {
    char code[40];
    std::snprintf(code, sizeof code, "\x1b[%s;2;%ld;0;%ldm", layer, c.red, c.blue);
    out += code;
}

// Moves the cursor `cells` to the right (nothing for 0: the terminal would take it as 1).
void append_forward(std::string& out, int cells) {
    if (cells > 0) out += "\x1b[" + std::to_string(cells) + "C";
}

// Text row `row` (0 .. 12·scale − 1) of the board at `scale`: 24·scale half blocks, the
// upper half of each showing picture row 2·row, the lower half row 2·row + 1, each LED
// `scale` picture rows high and `scale` cells wide. The colours are set where they
// change; the row starts and ends with the terminal's own.
void append_board_row(std::string& out, std::span<const std::uint8_t, show::panel_bytes> panel, float red, float blue,
                      int scale, int row) {
    const int upper = (2 * row) / scale;
    const int lower = (2 * row + 1) / scale;
    cell_colour shown_upper{-1, -1};
    cell_colour shown_lower{-1, -1};
    for (int cell = 0; cell < board_side * scale; ++cell) {
        const int column = cell / scale;
        const cell_colour top = colour_of(panel[static_cast<std::size_t>(board_side * upper + column)], red, blue);
        const cell_colour bottom = colour_of(panel[static_cast<std::size_t>(board_side * lower + column)], red, blue);
        if (top != shown_upper) append_colour(out, "38", top);
        if (bottom != shown_lower) append_colour(out, "48", bottom);
        shown_upper = top;
        shown_lower = bottom;
        out += "\u2580";
    }
    out += reset_colours;
}

// The line for a terminal smaller than the view: the longest of these that fits, so it
// never wraps; the last is cut to fit.
std::string too_small_line(int columns, int rows) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    const std::string needed = std::to_string(terminal_columns_needed) + "x" + std::to_string(terminal_rows_needed);
    const std::string lines[] = {"glowgrid: the terminal is " + size + "; the board needs " + needed,
                                 "terminal " + size + ", needs " + needed, "too small: " + needed};
    const auto width = static_cast<std::size_t>(std::max(columns - 1, 0));
    for (const std::string& candidate : lines)
        if (candidate.size() <= width) return candidate;
    return lines[2].substr(0, width);
}

// The longest key line that fits `columns` (they are plain ASCII); the last is cut to fit.
std::string_view key_line(bool paused, int columns) {
    const auto& lines = paused ? paused_lines : running_lines;
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    for (std::string_view line : lines)
        if (line.size() <= width) return line;
    return lines.back().substr(0, width);
}

// The terminal as the view found it, the keys and the drawing; play ends when the
// terminal has gone away (output fails or input ends).
class terminal_view final : public live_view {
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
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            resize_read_ = ends[0];
            resize_pipe_write = ends[1];
            struct sigaction action{};
            action.sa_handler = on_resize;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            watching_resize_ = sigaction(SIGWINCH, &action, &saved_resize_) == 0;
        }
        gone_ = !write_all(enter_view);
    }

    ~terminal_view() override {
        write_all(leave_view);
        if (changed_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        if (watching_resize_) sigaction(SIGWINCH, &saved_resize_, nullptr);
        if (resize_read_ >= 0) {
            close(resize_pipe_write);
            resize_pipe_write = -1;
            close(resize_read_);
        }
    }

    terminal_view(const terminal_view&) = delete;
    terminal_view& operator=(const terminal_view&) = delete;

    bool wait(std::chrono::microseconds time, int wake_fd) override {
        if (gone_) return false;
        pollfd watched[3] = {{keys_open_ ? STDIN_FILENO : -1, POLLIN, 0}, {wake_fd, POLLIN, 0}, {resize_read_, POLLIN, 0}};
        const int ready = poll_for(watched, 3, time);
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP)) != 0) read_keys();
        if (ready > 0 && (watched[2].revents & POLLIN) != 0) {
            char notes[16];
            while (read(resize_read_, notes, sizeof notes) > 0) {
            }
            if (drawn_) draw();
        }
        return !gone_;
    }

    void consume(const frame& shown) override {
        std::copy(shown.panel.begin(), shown.panel.end(), panel_.begin());
        red_ = shown.view.red_factor();
        blue_ = shown.view.blue_factor();
        paused_ = shown.paused;
        drawn_ = true;
        draw();
    }

private:
    void draw() {
        winsize size{};
        int columns = 80;
        int rows = 24;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
        }
        // After a resize the old picture may lie anywhere on the screen.
        screen_ = columns != columns_ || rows != rows_ ? "\x1b[2J\x1b[H" : "\x1b[H";
        columns_ = columns;
        rows_ = rows;
        screen_ += terminal_screen(panel_, red_, blue_, paused_, columns, rows);
        if (!write_all(screen_)) gone_ = true;
    }

    // Reads the keys waiting on standard input and applies them. An escape sequence (an
    // arrow key, say) is skipped whole, F11's asks for full screen; Escape alone quits.
    void read_keys() {
        char keys[64];
        const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
        // Input has ended: it is not watched any more, the view plays on.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) keys_open_ = false;
        for (ssize_t i = 0; i < n; ++i) {
            if (keys[i] == 27 && i + 1 < n && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
                const ssize_t start = i;
                i += 2;
                while (i < n && !(keys[i] >= 0x40 && keys[i] <= 0x7e)) ++i;
                const std::string_view sequence(keys + start, static_cast<std::size_t>(std::min(i + 1, n) - start));
                if (sequence == f11_keys && !write_all(toggle_full_screen)) gone_ = true;
                continue;
            }
            if (const auto c = command_for_key(static_cast<unsigned char>(keys[i]))) player_apply(*c);
        }
    }

    termios saved_{};    // the settings before the view changed them
    bool changed_ = false;
    bool keys_open_ = true;
    bool gone_ = false;  // output failed: play ends
    int resize_read_ = -1;               // the read end of the SIGWINCH pipe
    bool watching_resize_ = false;
    struct sigaction saved_resize_{};    // SIGWINCH's action before the view's
    std::array<std::uint8_t, show::panel_bytes> panel_{}; // the last frame, drawn again after a resize
    float red_ = 1.0f;
    float blue_ = 0.0f;
    bool paused_ = false;
    bool drawn_ = false; // a frame has come
    int columns_ = 0;    // the size the last frame was drawn for
    int rows_ = 0;
    std::string screen_; // what goes to the terminal, its storage kept from frame to frame
};

} // namespace

int terminal_scale(int columns, int rows) {
    if (columns < terminal_columns_needed || rows < terminal_rows_needed) return 0;
    return std::min(columns / board_side, (rows - 1) / (board_side / 2));
}

std::string terminal_screen(std::span<const std::uint8_t, show::panel_bytes> panel, float red, float blue, bool paused,
                            int columns, int rows) {
    const int scale = terminal_scale(columns, rows);
    // Nothing but that line: the rest of the screen is cleared.
    if (scale == 0) return std::string(reset_colours) + too_small_line(columns, rows) + "\x1b[J";
    const int board_rows = board_side / 2 * scale;
    const int left = (columns - board_side * scale) / 2;
    // The board and its key line, as one block in the middle.
    const int top = (rows - board_rows - 1) / 2;
    std::string out = reset_colours;
    out.reserve(static_cast<std::size_t>(board_rows) * static_cast<std::size_t>(board_side * scale) * 8);
    for (int line = 0; line < top; ++line) {
        out += clear_line;
        out += '\n';
    }
    for (int row = 0; row < board_rows; ++row) {
        out += clear_line;
        append_forward(out, left);
        append_board_row(out, panel, red, blue, scale, row);
        out += '\n';
    }
    // No newline after the key line: on the terminal's last row it would scroll the screen.
    const std::string_view keys = key_line(paused, columns);
    out += clear_line;
    append_forward(out, (columns - static_cast<int>(keys.size())) / 2);
    out += keys;
    return out + "\x1b[J";
}

std::unique_ptr<live_view> open_terminal_view() { return std::make_unique<terminal_view>(); }

} // namespace glowgrid
