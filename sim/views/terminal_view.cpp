// The terminal view keeps the terminal as it found it: keys are read without echo or
// line buffering, the board is drawn on the alternate screen with the cursor hidden, and
// all of that is undone on the way out, also after Ctrl-C (SIGINT ends the loop, it does
// not kill the program). Output is written whole, one frame at a time.
#include "views/terminal_view.h"

#include "host/exit_status.h"
#include "host/keys.h"
#include "board/led_mesh.h"
#include "host/show_session.h"
#include "host/tick_clock.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

namespace glowgrid {
namespace {

// Set by the signal handler when Ctrl-C (or a hang-up or termination) asks to stop.
volatile std::sig_atomic_t stop_requested = 0;

// The terminal's settings before the view changed them, and whether they were changed.
constinit termios saved_settings{};
constinit bool settings_changed = false;

// View settings changed by the keys.
constinit float red_factor = 1.0f; // swapped with blue_factor by C
constinit float blue_factor = 0.0f;

constexpr const char* enter_view = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr const char* leave_view = "\x1b[0m\x1b[?25h\x1b[?1049l";

void on_stop_signal(int) { stop_requested = 1; }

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

void enter_terminal() {
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved_settings) == 0) {
        termios raw = saved_settings;
        // Keys arrive one by one and unseen; Ctrl-C still raises SIGINT.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        settings_changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    write_all(enter_view);
}

void leave_terminal() {
    write_all(leave_view);
    if (settings_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    settings_changed = false;
}

// Reads the keys waiting on standard input and applies them; false when one quits.
// Escape alone quits; an escape sequence (an arrow key, say) is skipped whole. Clears
// `keys_open` when input has ended, so it is not watched any more.
bool handle_keys(tick_clock& clock, bool& redraw, bool& keys_open) {
    char keys[64];
    const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) keys_open = false;
    for (ssize_t i = 0; i < n; ++i) {
        const int key = std::tolower(static_cast<unsigned char>(keys[i]));
        if (key == 27 && i + 1 < n && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
            i += 2;
            while (i < n && !(keys[i] >= 0x40 && keys[i] <= 0x7e)) ++i;
            continue;
        }
        if (key == 'q') return false;
        switch (action_for_key(key)) {
        case key_action::quit: return false;
        case key_action::swap_colours:
            std::swap(red_factor, blue_factor);
            redraw = true;
            break;
        case key_action::skip_second: add_skip(clock, 1000); break;
        case key_action::pause:
            toggle_pause(clock);
            redraw = true;
            break;
        case key_action::single_step:
            if (single_step(clock, show_entry_points())) {
                copy_panel();
                redraw = true;
            }
            break;
        case key_action::toggle_flares:
        case key_action::none: break;
        }
    }
    return true;
}

bool draw(const tick_clock& clock) {
    std::string frame = "\x1b[H";
    frame += terminal_board(panel_copy(), red_factor, blue_factor);
    frame += clock.paused ? "\x1b[0m paused: P resumes, N steps one tick   \n"
                          : "\x1b[0m glowgrid: Q quits, C colour, S skip 1 s, P pause\n";
    return write_all(frame);
}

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

int run_terminal() {
    std::string why;
    if (!open_show(why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return e_fail;
    }
    enter_terminal();
    tick_clock clock = start_clock(monotonic_ms());
    const show_calls calls = show_entry_points();
    bool running = draw(clock);
    bool keys_open = true;
    while (running && stop_requested == 0) {
        // Sleeps until a key comes or the next tick is due.
        pollfd keys{keys_open ? STDIN_FILENO : -1, POLLIN, 0};
        const int ready = poll(&keys, 1, static_cast<int>(ms_until_due(clock, monotonic_ms())));
        bool redraw = false;
        if (ready > 0 && (keys.revents & (POLLIN | POLLHUP)) != 0) running = handle_keys(clock, redraw, keys_open);
        if (!running) break;
        if (step_and_render(clock, monotonic_ms(), calls)) {
            copy_panel();
            redraw = true;
        }
        if (redraw) running = draw(clock);
    }
    leave_terminal();
    close_show();
    return 0;
}

} // namespace glowgrid
