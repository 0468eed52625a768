#include "outputs/send_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace glowgrid {
namespace {

struct handed {
    std::int64_t at_ms;
    bool stepped;
    bool changed;
    bool paused = false;
};

// The times of the frames the schedule sends out of those handed.
std::vector<std::int64_t> sends(send_policy policy, const std::vector<handed>& frames) {
    send_schedule schedule(policy);
    std::vector<std::int64_t> sent;
    for (const handed& f : frames) {
        if (!schedule.due(f.at_ms, f.stepped, f.paused, f.changed)) continue;
        schedule.sent(f.at_ms);
        sent.push_back(f.at_ms);
    }
    return sent;
}

// Frames every 43 ms, as real-time play hands them, of a picture that stays.
std::vector<handed> still(int count, bool stepped, std::int64_t from_ms = 1000) {
    std::vector<handed> frames;
    for (int i = 0; i < count; ++i) frames.push_back({from_ms + 43 * i, stepped, i == 0, !stepped});
    return frames;
}

// A picture that stays, stepped (send=changes) or paused (either policy), is repeated
// so that no gap reaches past a second of real time, and not much more often.
TEST(send_schedule, a_still_picture_is_repeated_within_every_second) {
    const struct {
        const char* name;
        send_policy policy;
        bool stepped;
    } cases[] = {
        {"send=changes, the show playing a still picture", send_policy::changes, true},
        {"send=changes, paused", send_policy::changes, false},
        {"send=every, paused", send_policy::every_frame, false},
    };
    for (const auto& c : cases) {
        std::vector<handed> frames = still(240, c.stepped);
        frames.front().stepped = true; // the show was stepped once before it paused
        const std::vector<std::int64_t> sent = sends(c.policy, frames);
        ASSERT_GE(sent.size(), 10u) << c.name;
        EXPECT_EQ(sent.front(), 1000) << c.name;
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_LE(sent[i] - sent[i - 1], send_schedule::most_quiet_ms) << c.name << ", repeat " << i;
            EXPECT_GE(sent[i] - sent[i - 1], 900) << c.name << ", repeat " << i;
        }
    }
}

TEST(send_schedule, every_stepped_frame_or_only_changes_go_out) {
    std::vector<handed> frames = still(10, true);
    frames[4].changed = true;
    EXPECT_EQ(sends(send_policy::every_frame, frames).size(), 10u);
    EXPECT_EQ(sends(send_policy::changes, frames), (std::vector<std::int64_t>{1000, 1000 + 4 * 43}));
}

// The player hands its current panel once before the show's first step, and again for a
// command (a colour swap) in between ticks.
TEST(send_schedule, nothing_goes_out_before_the_first_stepped_frame) {
    const std::vector<handed> frames = {{1000, false, true}, {1043, false, false}, {1086, true, true},
                                        {1129, true, false}};
    EXPECT_EQ(sends(send_policy::every_frame, frames), (std::vector<std::int64_t>{1086, 1129}));
    EXPECT_EQ(sends(send_policy::changes, frames), (std::vector<std::int64_t>{1086}));
    // An output opened while the show is paused sends the paused picture.
    EXPECT_EQ(sends(send_policy::every_frame, still(3, false)).front(), 1000);
}

TEST(send_schedule, a_redraw_between_ticks_does_not_put_off_the_repeat) {
    std::vector<handed> frames = still(40, true);
    // A command's redraw 2 ms after the tick at 1946 ms (22 ticks in).
    frames.insert(frames.begin() + 23, handed{1948, false, false});
    const std::vector<std::int64_t> sent = sends(send_policy::changes, frames);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent[1] - sent[0], send_schedule::most_quiet_ms);
}

} // namespace
} // namespace glowgrid
