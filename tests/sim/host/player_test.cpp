// The real-time player with the stand-in pattern show (copied beside this test as
// libshowcore.so): what each command does to the show and the view settings, what the
// consumers are handed and when, and the ways play ends.
#include "host/player.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace glowgrid;

// Every frame a consumer was handed, without the panel but for its first byte.
struct seen_frame {
    std::uint64_t tick;
    bool stepped;
    bool paused;
    view_settings view;
    std::uint8_t corner;
};

class frame_log final : public frame_consumer {
public:
    std::function<void(const frame&)> also; // run after noting each frame
    std::vector<seen_frame> frames;
    void consume(const frame& shown) override {
        frames.push_back({shown.tick, shown.stepped, shown.paused, shown.view, shown.panel[0]});
        if (also) also(shown);
    }
};

// A view whose wait runs the next scripted action (on the player thread, as a view's
// input would), then waits on the wake descriptor like the headless view.
class scripted_view final : public player_view {
public:
    std::vector<std::function<void()>> actions;
    std::size_t waits = 0;
    bool wait(std::chrono::microseconds time, int wake_fd) override {
        EXPECT_LE(time.count(), 43'000);
        if (waits < actions.size()) actions[waits]();
        ++waits;
        pollfd wake{wake_fd, POLLIN, 0};
        poll_for(&wake, 1, time);
        return true;
    }
};

class player : public ::testing::Test {
protected:
    frame_log log;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(player_open(why)) << why;
        player_catch_signals();
        player_add_consumer(log);
    }
    void TearDown() override { player_close(); }
};

// Runs until the view's `n`-th wait, then quits.
play_end run_for_waits(scripted_view& view, std::size_t n) {
    while (view.actions.size() < n) view.actions.emplace_back([] {});
    view.actions.emplace_back([] { player_apply(command::quit); });
    return player_run(view);
}

TEST_F(player, hands_the_dark_first_panel_then_a_frame_per_stepping) {
    scripted_view view;
    EXPECT_EQ(run_for_waits(view, 6), play_end::quit);
    ASSERT_GE(log.frames.size(), 3u);
    EXPECT_EQ(log.frames[0].tick, 0u);
    EXPECT_FALSE(log.frames[0].stepped);
    EXPECT_EQ(log.frames[0].corner, 0); // the pattern show is dark until its first step
    for (std::size_t i = 1; i < log.frames.size(); ++i) {
        EXPECT_TRUE(log.frames[i].stepped);
        EXPECT_GT(log.frames[i].tick, log.frames[i - 1].tick);
        EXPECT_EQ(log.frames[i].corner, 63);
    }
    const player_status status = player_snapshot();
    EXPECT_EQ(status.tick, log.frames.back().tick);
    EXPECT_FALSE(status.paused);
    // Ticks come from real time only (nothing was skipped): never ahead of the uptime.
    EXPECT_GE(status.uptime_ms, status.tick * show::tick_ms);
}

TEST_F(player, each_command_changes_what_it_says_and_hands_a_frame_when_the_picture_changes) {
    struct command_case {
        command given;
        bool paused_before;
        bool paused_after;
        bool swapped;   // red and blue changed places
        bool glow;      // the glow after the command
        int frames;     // handed by the command itself
        bool stepped;   // and that frame was a new tick
    };
    const command_case cases[] = {
        {command::swap_colour, false, false, true, true, 1, false},
        {command::glow, false, false, false, false, 1, false},
        {command::skip, false, false, false, true, 0, false},
        {command::toggle_pause, false, true, false, true, 1, false},
        {command::toggle_pause, true, false, false, true, 1, false},
        {command::pause, false, true, false, true, 1, false},
        {command::pause, true, true, false, true, 0, false},
        {command::resume, true, false, false, true, 1, false},
        {command::resume, false, false, false, true, 0, false},
        {command::step, true, true, false, true, 1, true},
        {command::step, false, false, false, true, 0, false},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(std::string(command_name(c.given)) + (c.paused_before ? " while paused" : " while running"));
        player_close();
        std::string why;
        ASSERT_TRUE(player_open(why)) << why;
        player_add_consumer(log);
        if (c.paused_before) player_apply(command::pause);
        log.frames.clear();
        const std::uint64_t tick = player_snapshot().tick;
        player_apply(c.given);
        const player_status status = player_snapshot();
        EXPECT_EQ(status.paused, c.paused_after);
        EXPECT_EQ(status.view.blue, c.swapped);
        EXPECT_EQ(status.view.glow, c.glow);
        EXPECT_EQ(status.tick, tick + (c.stepped ? 1 : 0));
        ASSERT_EQ(log.frames.size(), static_cast<std::size_t>(c.frames));
        if (c.frames == 1) {
            EXPECT_EQ(log.frames[0].stepped, c.stepped);
            EXPECT_EQ(log.frames[0].paused, c.paused_after);
            EXPECT_EQ(log.frames[0].view.blue, status.view.blue);
        }
    }
}

TEST_F(player, skip_steps_a_second_of_ticks_before_one_render) {
    scripted_view view;
    view.actions = {[] {}, [] { player_apply(command::skip); }, [] {}, [] {}};
    run_for_waits(view, 4);
    std::uint64_t longest = 0;
    for (std::size_t i = 1; i < log.frames.size(); ++i)
        longest = std::max(longest, log.frames[i].tick - log.frames[i - 1].tick);
    EXPECT_GE(longest, 24u);
}

TEST_F(player, paused_play_hands_the_same_tick_again_every_tick) {
    scripted_view view;
    view.actions = {[] { player_apply(command::pause); }};
    run_for_waits(view, 5);
    // The pause's own frame, then one a tick without stepping.
    ASSERT_GE(log.frames.size(), 4u);
    for (std::size_t i = 1; i < log.frames.size(); ++i) {
        EXPECT_TRUE(log.frames[i].paused);
        EXPECT_FALSE(log.frames[i].stepped);
        EXPECT_EQ(log.frames[i].tick, log.frames[1].tick);
    }
}

TEST_F(player, other_threads_post_commands_and_tasks_that_run_on_the_player_thread) {
    scripted_view view;
    const std::thread::id player_thread = std::this_thread::get_id();
    std::thread::id task_thread;
    frame_log late;
    std::atomic<int> late_frames{0};
    late.also = [&](const frame&) { ++late_frames; };
    std::thread poster([&] {
        player_post(command::swap_colour);
        player_post_task([&] {
            task_thread = std::this_thread::get_id();
            player_add_consumer(late);
        });
        // The snapshot is safe to read here while the player runs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!player_snapshot().view.blue || late_frames == 0) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        player_post(command::quit);
    });
    EXPECT_EQ(player_run(view), play_end::quit);
    poster.join();
    EXPECT_EQ(task_thread, player_thread);
    EXPECT_TRUE(player_snapshot().view.blue);
    // The consumer the task added gets every frame from then on, the same as the first
    // one, and all of them after the swap posted before the task.
    ASSERT_FALSE(late.frames.empty());
    ASSERT_LT(late.frames.size(), log.frames.size());
    const std::size_t from = log.frames.size() - late.frames.size();
    for (std::size_t i = 0; i < late.frames.size(); ++i) {
        EXPECT_EQ(late.frames[i].tick, log.frames[from + i].tick) << i;
        EXPECT_TRUE(late.frames[i].view.blue) << i;
    }
    EXPECT_TRUE(log.frames[from - 1].view.blue) << "the swap's own frame came before the task";
}

TEST_F(player, a_consumer_may_remove_itself_and_the_others_still_get_the_frame) {
    frame_log leaving, staying;
    leaving.also = [&](const frame&) { player_remove_consumer(leaving); };
    player_add_consumer(leaving);
    player_add_consumer(staying);
    player_redraw();
    player_redraw();
    EXPECT_EQ(leaving.frames.size(), 1u);
    EXPECT_EQ(staying.frames.size(), 2u);
    EXPECT_EQ(log.frames.size(), 2u);
}

TEST_F(player, signals_end_play_or_run_the_hang_up_action) {
    struct signal_case {
        int number;
        bool with_action;
        play_end end;
    };
    const signal_case cases[] = {
        {SIGTERM, false, play_end::stop_signal},
        {SIGINT, false, play_end::stop_signal},
        {SIGHUP, false, play_end::stop_signal},
        {SIGHUP, true, play_end::quit},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.number);
        int hangups = 0;
        player_on_hangup(c.with_action ? std::function<void()>([&] { ++hangups; }) : nullptr);
        scripted_view view;
        view.actions = {[&] { raise(c.number); }, [] {}, [] {}};
        EXPECT_EQ(run_for_waits(view, 3), c.end);
        EXPECT_EQ(hangups, c.with_action ? 1 : 0);
        player_close();
        std::string why;
        ASSERT_TRUE(player_open(why)) << why;
    }
    player_on_hangup(nullptr);
}

TEST_F(player, the_show_clock_plays_exactly_the_ticks_asked_for_or_stops_at_quit) {
    EXPECT_EQ(player_run_ticks(30), play_end::done);
    ASSERT_EQ(log.frames.size(), 30u);
    for (std::size_t i = 0; i < log.frames.size(); ++i) {
        EXPECT_EQ(log.frames[i].tick, i + 1);
        EXPECT_TRUE(log.frames[i].stepped);
    }
    log.frames.clear();
    log.also = [](const frame& shown) {
        if (shown.tick == 40) player_apply(command::quit);
    };
    EXPECT_EQ(player_run_ticks(1000), play_end::quit);
    EXPECT_EQ(log.frames.size(), 10u);
    EXPECT_EQ(player_snapshot().tick, 40u);
}

// Real-time play for a number of ticks ends after the last one's frame, and a pass that
// would take many steps at once (a skip, or a late machine) takes none past it.
TEST_F(player, real_time_play_for_some_ticks_ends_at_the_last_even_across_a_skip) {
    scripted_view view;
    view.actions = {[] {}, [] { player_apply(command::skip); }};
    EXPECT_EQ(player_run(view, 5), play_end::done);
    ASSERT_FALSE(log.frames.empty());
    EXPECT_EQ(log.frames.back().tick, 5u);
    EXPECT_TRUE(log.frames.back().stepped);
    EXPECT_EQ(player_snapshot().tick, 5u);
    // The bound holds for that play only: the next plays on until quit.
    EXPECT_EQ(run_for_waits(view, view.waits + 3), play_end::quit);
    EXPECT_GT(player_snapshot().tick, 5u);
}

// A flood of steps on a paused show (a script posting as fast as it can) gives the
// consumers, and so the LEDs, at most one stepped frame a tick; the rest wait in a queue
// that takes no more than it holds, and what follows a waiting step keeps its place.
TEST_F(player, a_flood_of_steps_while_paused_steps_once_a_tick_and_the_queue_is_bounded) {
    // Held up: nothing is taken off the queue while play has not begun (and the show is
    // running, so these steps do nothing when they are taken).
    std::size_t taken = 0;
    for (int i = 0; i < 10'000; ++i) taken += player_post(command::step) ? 1 : 0;
    EXPECT_EQ(taken, 64u);
    EXPECT_FALSE(player_post(command::swap_colour));

    // Some 40 ticks of it from another thread, then a swap of the colour, which waits
    // its turn behind the steps queued before it, then quit.
    std::atomic<std::size_t> refused{0};
    scripted_view view;
    std::thread flood;
    const auto started = std::chrono::steady_clock::now();
    view.actions = {[&] {
        player_apply(command::pause);
        flood = std::thread([&] {
            const auto give_up = started + std::chrono::seconds(60);
            while (player_snapshot().tick < 40 && std::chrono::steady_clock::now() < give_up)
                if (!player_post(command::step)) ++refused;
            while (!player_post(command::swap_colour)) std::this_thread::yield();
            while (!player_post(command::quit)) std::this_thread::yield();
        });
    }};
    EXPECT_EQ(player_run(view), play_end::quit);
    flood.join();
    const auto took = std::chrono::steady_clock::now() - started;

    std::size_t stepped = 0;
    for (const seen_frame& f : log.frames) stepped += f.stepped ? 1 : 0;
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / show::tick_ms;
    EXPECT_LE(stepped, static_cast<std::size_t>(ticks) + 1) << "stepped frames in " << ticks << " ticks";
    EXPECT_GE(stepped, 40u);
    EXPECT_GT(refused.load(), 0u);
    // The colour changed only after the steps queued before it, each a tick of its own.
    const auto blue = std::find_if(log.frames.begin(), log.frames.end(),
                                   [](const seen_frame& f) { return f.view.blue; });
    ASSERT_NE(blue, log.frames.end());
    EXPECT_GE(blue->tick, 40u);
    for (std::size_t i = 1; i < log.frames.size(); ++i) {
        if (log.frames[i].stepped) {
            EXPECT_EQ(log.frames[i].tick, log.frames[i - 1].tick + 1);
        }
    }
}

// A view's own key (N held down, repeating faster than the ticks) is held to a step a
// tick as well: the second in a tick waits for the next.
TEST_F(player, a_second_step_in_one_tick_waits_for_the_next) {
    scripted_view view;
    view.actions = {[] {
        player_apply(command::pause);
        for (int i = 0; i < 3; ++i) player_apply(command::step);
    }};
    // The wait each frame came in: a wait sees one tick fall due at most.
    std::vector<std::size_t> waits;
    log.also = [&](const frame&) { waits.push_back(view.waits); };
    run_for_waits(view, 8);
    // The dark first panel, the pause's frame, the first step at once; then each tick
    // hands one frame, the two waiting steps in place of the paused repeats.
    ASSERT_GE(log.frames.size(), 6u);
    const auto first_step = std::find_if(log.frames.begin(), log.frames.end(), [](const seen_frame& f) { return f.stepped; });
    ASSERT_EQ(first_step - log.frames.begin(), 2);
    std::vector<std::uint64_t> ticks;
    for (auto f = first_step; f != log.frames.end(); ++f) ticks.push_back(f->tick);
    const std::uint64_t t = first_step->tick;
    EXPECT_EQ(std::vector(ticks.begin(), ticks.begin() + 3), (std::vector<std::uint64_t>{t, t + 1, t + 2}));
    EXPECT_TRUE(std::all_of(first_step, first_step + 3, [](const seen_frame& f) { return f.stepped; }));
    EXPECT_TRUE(std::none_of(first_step + 3, log.frames.end(), [](const seen_frame& f) { return f.stepped; }));
    EXPECT_LT(waits[2], waits[3]);
    EXPECT_LT(waits[3], waits[4]);
}

TEST_F(player, what_was_posted_to_a_closed_show_does_not_reach_the_next) {
    player_post(command::quit);
    player_post(command::pause);
    player_close();
    std::string why;
    ASSERT_TRUE(player_open(why)) << why;
    player_add_consumer(log);
    EXPECT_EQ(player_run_ticks(3), play_end::done);
    EXPECT_FALSE(player_snapshot().paused);
}

} // namespace
