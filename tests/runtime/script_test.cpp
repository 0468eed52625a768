/*
 * Checks that a script can stop in wait_ticks and go on later from the same place, with its locals
 * intact. Each step() first resumes the script if its wait has run out, then runs the step list
 * and counts the wait down. The tests record these events in a shared string or as tick numbers,
 * and compare them with the expected order.
 */
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace show {
namespace {

// What happened, in order: 's' for a step callback call, 'R<n>' for a script resumption.
std::string events;
int tick_number = 0;

void counting_step() { events += 's'; }

// Counts before stepping, so a script that resumes inside step() reads the number of the tick it
// is running in.
void tick() {
    ++tick_number;
    step();
}

class script : public ::testing::Test {
protected:
    void SetUp() override {
        initialize();
        events.clear();
        tick_number = 0;
    }
    // A test may end in the middle of a wait, before the script has removed its own callback, so
    // it is removed here; the parked script then replaces the waiting one.
    void TearDown() override {
        remove_step(&counting_step);
        script_restart(&park);
    }
    static void park() {}
};

void wait_198_script() {
    add_step(&counting_step);
    wait_ticks(198);
    remove_step(&counting_step);
    events += 'R';
}

TEST_F(script, first_step_starts_the_script_runs_the_list_once_and_leaves_197) {
    script_restart(&wait_198_script);
    tick();
    EXPECT_EQ(events, "s");
    EXPECT_EQ(wait_count(), 197u);
    for (int i = 0; i < 197; ++i) tick();
    EXPECT_EQ(events, std::string(198, 's'));
    EXPECT_EQ(wait_count(), 0u);
    tick();
    // Resumed at the start of tick 199, before the step list: the callback is gone.
    EXPECT_EQ(events, std::string(198, 's') + "R");
}

std::vector<int> resumed_at;

void segments_script() {
    for (std::uint32_t n : {1u, 3u, 1u, 5u}) {
        resumed_at.push_back(tick_number);
        wait_ticks(n);
    }
    resumed_at.push_back(tick_number);
}

// The waits of 1, 3, 1 and 5 ticks start in tick 1, so the script goes on in ticks 2, 5, 6 and 11.
TEST_F(script, a_wait_of_n_ticks_resumes_at_the_start_of_tick_t_plus_n) {
    resumed_at.clear();
    script_restart(&segments_script);
    for (int i = 0; i < 12; ++i) tick();
    EXPECT_EQ(resumed_at, (std::vector<int>{1, 2, 5, 6, 11}));
}

TEST_F(script, while_waiting_a_step_only_runs_the_list_and_counts_down) {
    script_restart(&wait_198_script);
    tick();
    for (std::uint32_t expected = 196; expected > 190; --expected) {
        tick();
        EXPECT_EQ(wait_count(), expected);
    }
    // One call from the first tick and six from the loop, which expects 196 down to 191.
    EXPECT_EQ(events, std::string(7, 's'));
}

// Waits deep in recursion and inside loops; every frame checks its own locals after
// every wait, so a corrupted or switched stack shows as a wrong sum.
std::uint64_t nested_result = 0;
bool nested_ok = true;

std::uint64_t nested(int depth) {
    // Volatile makes the check after each wait read the values back from the stack rather than
    // from a register or a known constant.
    volatile std::uint64_t locals[8];
    for (int i = 0; i < 8; ++i) locals[i] = static_cast<std::uint64_t>(depth * 100 + i);
    std::uint64_t sum = 0;
    for (int round = 0; round < 3; ++round) {
        wait_ticks(static_cast<std::uint32_t>(1 + depth % 3));
        for (int i = 0; i < 8; ++i)
            if (locals[i] != static_cast<std::uint64_t>(depth * 100 + i)) nested_ok = false;
        sum += static_cast<std::uint64_t>(round + depth);
        if (depth > 0) sum += nested(depth - 1);
    }
    return sum;
}

// Repeats the sum of nested() without the waits, so a difference can only come from waiting; the
// two loops must be changed together.
std::uint64_t nested_expected(int depth) {
    std::uint64_t sum = 0;
    for (int round = 0; round < 3; ++round) {
        sum += static_cast<std::uint64_t>(round + depth);
        if (depth > 0) sum += nested_expected(depth - 1);
    }
    return sum;
}

void nested_script() {
    nested_result = nested(6);
    events += 'D';
}

TEST_F(script, waits_deep_in_nested_calls_and_loops_keep_their_locals) {
    nested_ok = true;
    nested_result = 0;
    script_restart(&nested_script);
    // The waits at all depths add up to 4539 ticks, well inside the limit, which only stops a
    // script that never ends.
    for (int i = 0; i < 20000 && events.find('D') == std::string::npos; ++i) tick();
    EXPECT_EQ(events, "D");
    EXPECT_TRUE(nested_ok);
    EXPECT_EQ(nested_result, nested_expected(6));
}

} // namespace
} // namespace show
