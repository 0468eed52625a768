/*
 * Pins the generator to worked values and the default tick source to the system's monotonic clock.
 * A draw moves the 32-bit state on to 129 * state + 0x56431276 and returns its upper 16 bits
 * modulo the range; a reseeded draw first puts the clock's low 16 bits into the lower half. State
 * and tick source are shared, so the generator tests set their own starting state.
 */
#include "runtime/platform.h"
#include "runtime/random.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <time.h>

#include <vector>

namespace show {
namespace {

std::vector<std::uint32_t> draws(std::uint32_t range, int count) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(random_below(range));
    return out;
}

TEST(random, worked_values_from_zero_and_fixed_seed) {
    set_random_state(0);
    // State 0 becomes 0x56431276, whose upper half 0x5643 is 22083, and 22083 % 340 = 323.
    EXPECT_EQ(random_below(340), 323u);
    EXPECT_EQ(random_state(), 0x56431276u);
    EXPECT_EQ(draws(340, 2), (std::vector<std::uint32_t>{51, 46}));

    random_seed_fixed();
    EXPECT_EQ(random_state(), 0xA4D18090u);
    EXPECT_EQ(draws(24, 4), (std::vector<std::uint32_t>{20, 21, 0, 12}));

    random_seed_fixed();
    EXPECT_EQ(random_below(340), 56u);
}

TEST(random, range_one_still_advances_and_only_low_16_bits_of_range_count) {
    set_random_state(0);
    EXPECT_EQ(random_below(1), 0u);
    EXPECT_EQ(random_state(), 0x56431276u);

    set_random_state(0);
    EXPECT_EQ(random_below(340 + 0x10000), 323u);
}

std::uint32_t fake_clock_value = 0;
std::uint32_t fake_clock() { return fake_clock_value; }

TEST(random, reseeding_replaces_only_the_low_half_with_the_clock) {
    set_tick_source(&fake_clock);
    fake_clock_value = 0x12345678;
    set_random_state(0xABCD0000);
    const std::uint32_t result = random_below_reseeded(340);
    const std::uint32_t expected_state = 129u * 0xABCD5678u + 0x56431276u;
    EXPECT_EQ(random_state(), expected_state);
    EXPECT_EQ(result, (expected_state >> 16) % 340);
    set_tick_source(nullptr);
}

// CLOCK_MONOTONIC in whole milliseconds, truncated to 32 bits, read by the test itself.
std::uint32_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

TEST(random, real_clock_counts_milliseconds_of_the_monotonic_clock) {
    // The reading lies between two readings of the monotonic clock taken around it.
    const std::uint32_t before = monotonic_ms();
    const std::uint32_t reading = tick_count();
    const std::uint32_t after = monotonic_ms();
    // Unsigned differences hold even when the counter wraps between readings: 0xFFFFFFFF, 0 and 1
    // give 1 <= 2. A reading from before the first one would give a huge difference and fail.
    EXPECT_LE(reading - before, after - before);
    // And it moves on.
    EXPECT_TRUE(test_support::poll_until([&] { return tick_count() != reading; }));
}

} // namespace
} // namespace show
