// The player's state lives here and only the player thread touches it, but for the queue
// of posted work and the published status, each behind its own lock. Signals and posted
// work wake the loop through one eventfd, which the signal handler may write to.
//
// The queue holds at most posted_command_limit commands, so a flood of them while the
// show is held up costs a bounded amount of memory, and a paused show takes at most one
// step a tick: a step beyond that waits in the queue, with all that came after it, for
// the next tick, so the outputs never get more stepped frames than ticks.
#include "host/player.h"

#include "host/show_session.h"
#include "host/tick_clock.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace glowgrid {
namespace {

using posted = std::variant<command, std::function<void()>>;

// The wake descriptor (an eventfd, made on first use) and what the signal handler noted.
constinit std::atomic<int> wake_descriptor{-1};
volatile std::sig_atomic_t stop_signalled = 0;
volatile std::sig_atomic_t hangup_signalled = 0;

// Work posted by other threads, oldest first, the commands among it (those being applied
// included), and whether any waits (read without the lock per tick).
constexpr std::size_t posted_command_limit = 64;
std::mutex posted_lock;
std::deque<posted> posted_work;
constinit std::size_t posted_commands = 0;
constinit std::atomic<bool> work_waiting{false};

// The status other threads read, refreshed with every frame and command, and when the
// show was opened (the uptime is reckoned from it when asked).
std::mutex status_lock;
constinit player_status published{};
std::chrono::steady_clock::time_point opened_at;

// Player thread: the clock, the steps taken, the view settings, the consumers (a removed
// one is left as a null while a frame is being handed on), whether quit was given, and
// what SIGHUP runs.
constinit tick_clock clock{};
constinit std::uint64_t ticks_played = 0;
constinit view_settings settings{};
std::vector<frame_consumer*> consumers;
constinit bool handing_on = false;
constinit bool quit_given = false;
std::function<void()> hangup_action;
// Where each show opened starts (player_start_at), in ticks.
constinit std::uint64_t start_tick = 0;
// Set when a restart could not load the show: play ends.
constinit bool show_lost = false;
// Set by a step while paused, cleared when the next tick is due: one step a tick.
constinit bool stepped_this_tick = false;
// The tick at which bounded real-time play ends (player_run's ticks): no step is taken
// past it.
constinit std::uint64_t last_tick = UINT64_MAX;

int wake_fd() {
    int fd = wake_descriptor.load();
    if (fd >= 0) return fd;
    static std::once_flag made;
    std::call_once(made, [] { wake_descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
    return wake_descriptor.load();
}

void wake() {
    const std::uint64_t one = 1;
    const int fd = wake_descriptor.load();
    // A full counter (it never is) would only mean the loop is awake already.
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) return;
}

void on_signal(int signal_number) {
    // The interrupted code may be about to read errno.
    const int saved_errno = errno;
    if (signal_number == SIGHUP)
        hangup_signalled = 1;
    else
        stop_signalled = 1;
    wake();
    errno = saved_errno;
}

// The show's main_step, counted.
void counted_step() {
    if (ticks_played >= last_tick) return;
    show_entry_points().step();
    ++ticks_played;
}
void show_render() { show_entry_points().render(); }
constexpr show_calls counted_calls{&counted_step, &show_render};

void publish_status() {
    const std::lock_guard hold(status_lock);
    published = {ticks_played, 0, clock.paused, settings};
}

void hand_on(bool stepped) {
    const frame shown{panel_copy(), ticks_played, stepped, clock.paused, settings};
    handing_on = true;
    for (std::size_t i = 0; i < consumers.size(); ++i)
        if (consumers[i] != nullptr) consumers[i]->consume(shown);
    handing_on = false;
    std::erase(consumers, nullptr);
    publish_status();
}

// Queues a command unless the queue is full; false then.
bool queue_command(command c) {
    const std::lock_guard hold(posted_lock);
    if (posted_commands >= posted_command_limit) return false;
    posted_work.emplace_back(c);
    ++posted_commands;
    work_waiting = true;
    return true;
}

// A step: taken now while paused when this tick has none yet, nothing while running.
// False when it must wait for the next tick.
bool take_step() {
    if (!clock.paused) return true;
    if (stepped_this_tick) return false;
    if (!single_step(clock, counted_calls)) return true;
    stepped_this_tick = true;
    copy_panel();
    hand_on(true);
    return true;
}

// Applies what other threads posted, in order, up to a step that must wait for the next
// tick; that step and what follows it stay queued.
void run_posted() {
    if (!work_waiting.exchange(false)) return;
    std::deque<posted> work;
    {
        const std::lock_guard hold(posted_lock);
        work.swap(posted_work);
    }
    std::size_t applied = 0;
    while (!work.empty()) {
        if (const command* c = std::get_if<command>(&work.front())) {
            if (*c == command::step) {
                if (!take_step()) break;
            } else {
                player_apply(*c);
            }
            ++applied;
            work.pop_front();
        } else {
            const std::function<void()> task = std::move(std::get<std::function<void()>>(work.front()));
            work.pop_front();
            task();
        }
    }
    const std::lock_guard hold(posted_lock);
    posted_commands -= applied;
    if (work.empty()) return;
    // What waits goes back ahead of what was posted meanwhile.
    work.insert(work.end(), std::make_move_iterator(posted_work.begin()), std::make_move_iterator(posted_work.end()));
    posted_work.swap(work);
    work_waiting = true;
}

// Looks at signals and posted work; why play must end, or nothing.
std::optional<play_end> look_around() {
    const int fd = wake_descriptor.load();
    std::uint64_t count = 0;
    // Nothing to read (EAGAIN) is the usual case: the descriptor is only emptied here.
    if (fd >= 0 && read(fd, &count, sizeof count) < 0) count = 0;
    if (hangup_signalled != 0) {
        hangup_signalled = 0;
        if (!hangup_action) return play_end::stop_signal;
        hangup_action();
    }
    if (stop_signalled != 0) {
        // Acted on once: a later run of the player starts afresh.
        stop_signalled = 0;
        return play_end::stop_signal;
    }
    run_posted();
    if (show_lost) return play_end::view_gone;
    if (quit_given) {
        quit_given = false;
        return play_end::quit;
    }
    return std::nullopt;
}

// Opens the show and steps it to start_tick unseen, then renders the frame of that tick.
bool open_at_start(std::string& why) {
    if (!open_show(why)) return false;
    const show_calls calls = show_entry_points();
    for (std::uint64_t done = 0; done < start_tick; ++done) calls.step();
    if (start_tick > 0) {
        calls.render();
        copy_panel();
    }
    ticks_played = start_tick;
    return true;
}

} // namespace

void player_start_at(std::uint64_t tick) { start_tick = tick; }

bool player_restart(std::string& why) {
    close_show();
    if (!open_at_start(why)) {
        show_lost = true;
        return false;
    }
    clock = start_clock(monotonic_ms());
    hand_on(false);
    return true;
}

bool player_open(std::string& why) {
    if (!open_at_start(why)) return false;
    show_lost = false;
    settings = {};
    quit_given = false;
    // What was posted to an earlier show is not for this one.
    {
        const std::lock_guard hold(posted_lock);
        posted_work.clear();
        posted_commands = 0;
    }
    work_waiting = false;
    stepped_this_tick = false;
    clock = start_clock(monotonic_ms());
    {
        const std::lock_guard hold(status_lock);
        opened_at = std::chrono::steady_clock::now();
    }
    publish_status();
    return true;
}

void player_close() {
    close_show();
    consumers.clear();
}

void player_catch_signals() {
    wake_fd();
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void player_on_hangup(std::function<void()> action) { hangup_action = std::move(action); }

int poll_for(pollfd* fds, std::size_t count, std::chrono::microseconds time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(time - seconds).count())};
    return ppoll(fds, static_cast<nfds_t>(count), &timeout, nullptr);
}

play_end player_run(player_view& view, std::optional<std::uint64_t> ticks) {
    last_tick = ticks ? ticks_played + std::min(*ticks, UINT64_MAX - ticks_played) : UINT64_MAX;
    clock = start_clock(monotonic_ms());
    hand_on(false);
    while (true) {
        // The last tick's frame has been handed on.
        if (ticks_played >= last_tick) return play_end::done;
        if (const auto end = look_around()) return *end;
        const std::chrono::microseconds until_due(us_until_due(clock, monotonic_us()));
        if (!view.wait(until_due, wake_fd())) return play_end::view_gone;
        if (const auto end = look_around()) return *end;
        const bool paused = clock.paused;
        if (step_and_render(clock, monotonic_ms(), counted_calls)) {
            // A new tick: a step that waited for it is its frame, in place of the paused one.
            stepped_this_tick = false;
            if (paused) run_posted();
            if (!stepped_this_tick) {
                copy_panel();
                hand_on(!paused);
            }
        }
    }
}

play_end player_run_ticks(std::uint64_t ticks) {
    last_tick = UINT64_MAX;
    for (std::uint64_t done = 0; done < ticks; ++done) {
        stepped_this_tick = false;
        if (const auto end = look_around()) return *end;
        counted_step();
        show_render();
        copy_panel();
        hand_on(true);
    }
    return play_end::done;
}

void player_apply(command c) {
    switch (c) {
    case command::quit: quit_given = true; return;
    case command::swap_colour: settings.blue = !settings.blue; break;
    case command::glow: settings.glow = !settings.glow; break;
    case command::skip: add_skip(clock, 1000); return;
    case command::toggle_pause: toggle_pause(clock); break;
    case command::pause:
        if (clock.paused) return;
        toggle_pause(clock);
        break;
    case command::resume:
        if (!clock.paused) return;
        toggle_pause(clock);
        break;
    case command::step:
        if (!take_step()) queue_command(c);
        return;
    }
    hand_on(false);
}

void player_redraw() { hand_on(false); }

void player_add_consumer(frame_consumer& consumer) { consumers.push_back(&consumer); }

void player_remove_consumer(frame_consumer& consumer) {
    const auto at = std::find(consumers.begin(), consumers.end(), &consumer);
    if (at == consumers.end()) return;
    if (handing_on)
        *at = nullptr;
    else
        consumers.erase(at);
}

bool player_post(command c) {
    if (!queue_command(c)) return false;
    wake_fd();
    wake();
    return true;
}

void player_post_task(std::function<void()> task) {
    {
        const std::lock_guard hold(posted_lock);
        posted_work.emplace_back(std::move(task));
    }
    work_waiting = true;
    wake_fd();
    wake();
}

player_status player_snapshot() {
    const std::lock_guard hold(status_lock);
    player_status status = published;
    const auto uptime = std::chrono::steady_clock::now() - opened_at;
    status.uptime_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(uptime).count());
    return status;
}

} // namespace glowgrid
