// Real-time play of the show: the one loop every live view and output hangs on. The
// player owns the bound show (show_session), the tick clock (tick_clock: a stepping when
// more than 42 ms have passed, (skip + elapsed) / 42 steps, the rest of a tick dropped),
// pause, single step and skip, and the view settings the commands change. After every
// render it hands the panel and the tick to its consumers, in the order they were added.
//
// Threads: everything here runs on the player thread, the one that calls player_run or
// player_run_ticks, except player_post, player_post_task and player_snapshot, which any
// thread may call at any time.
#pragma once

#include "host/commands.h"
#include "host/frame_consumer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct pollfd;

namespace glowgrid {

// How a live view waits between frames; the player does the rest.
class player_view {
public:
    virtual ~player_view() = default;
    // Waits at most `time` for the view's own input and applies what arrives with
    // player_apply. Returns early when `wake_fd` becomes readable: a command was posted
    // or a signal came (the player reads the descriptor, the view must not). A view that
    // cannot watch a descriptor may ignore it: `time` is never more than a tick, so the
    // player looks at what was posted within a tick. Waiting to the microsecond keeps
    // the ticks on time (see us_until_due). False ends play (the view is gone).
    virtual bool wait(std::chrono::microseconds time, int wake_fd) = 0;
};

// Polls `fds` for at most `time`, to the microsecond: how the views that watch
// descriptors wait. poll's result.
int poll_for(pollfd* fds, std::size_t count, std::chrono::microseconds time);

// Why play ended.
enum class play_end {
    quit,        // the quit command
    stop_signal, // SIGINT or SIGTERM (or SIGHUP while no hang-up action is set)
    view_gone,   // the view's wait returned false
    done,        // all the ticks asked for were played
};

// What other threads may read of the player, a consistent copy.
struct player_status {
    std::uint64_t tick;      // main_step calls since the show started
    std::uint64_t uptime_ms; // since player_open
    bool paused;
    view_settings view;
};

// Binds and starts the show (open_show): the player is then at tick 0 (or the tick set
// by player_start_at), running, red, glowing. False with a one-line reason when the
// library or an entry point is missing.
bool player_open(std::string& why);

// Makes every show the player opens from now on start at `tick`: it is stepped that many
// times at once, unseen, and plays on from there (--from). 0 starts at the beginning.
void player_start_at(std::uint64_t tick);

// The player thread, during play: replaces the show with a freshly loaded copy of the
// library, which plays from its beginning (or the start set by player_start_at), with
// the same consumers and view settings; the consumers get its first frame at once.
// False with a one-line reason when it cannot be loaded; play then ends at the next look.
bool player_restart(std::string& why);

// Calls main_destroy and unloads the show; the consumers are forgotten.
void player_close();

// From now on SIGINT and SIGTERM end play at the next look (stop_signal), and SIGHUP runs
// the hang-up action on the player thread (or ends play while none is set); SIGPIPE is
// ignored. The signals only wake the loop: nothing else runs in the handler.
void player_catch_signals();

// The action SIGHUP runs on the player thread (an empty one restores the default).
void player_on_hangup(std::function<void()> action);

// Plays in real time, waiting through `view` until the next tick is due, until quit, a
// stop signal, the view ends or, when `ticks` is given, that many steps are played
// (done: a late pass takes no step past the last, whose frame is handed on). Hands the
// current panel first (not stepped), then a frame after every stepping, and one while
// paused each tick (the camera keeps turning).
play_end player_run(player_view& view, std::optional<std::uint64_t> ticks = std::nullopt);

// Plays on the show's own clock: `ticks` steps, each rendered and handed on at once, no
// waiting (recordings: tick n is n · 42 ms of show time). Ends early on quit or a stop
// signal; the frames handed on so far are the ticks played.
play_end player_run_ticks(std::uint64_t ticks);

// Applies a command now; the player thread only (a view's wait, a consumer, a task).
// Commands that change what is seen hand the consumers a frame at once. A paused show
// takes one step a tick: a second step in the same tick is queued for the next (or
// dropped when the queue is full).
void player_apply(command c);

// Hands every consumer the current panel again (not stepped), on the player thread.
void player_redraw();

// Adds or removes a consumer; the player thread only, or before play. Removing one from
// inside a consume call is allowed and takes effect at once.
void player_add_consumer(frame_consumer& consumer);
void player_remove_consumer(frame_consumer& consumer);

// Any thread: queues a command, or a task (adding or removing a consumer, say), for the
// player thread, which applies them in order soon, within a tick at the latest (a step
// while paused waits for a tick of its own, and what follows it waits with it). The queue
// takes 64 commands at most: player_post is false when it is full and the command is
// not taken. Tasks are always taken.
bool player_post(command c);
void player_post_task(std::function<void()> task);

// Any thread: the player's tick, uptime, pause and view settings.
player_status player_snapshot();

} // namespace glowgrid
