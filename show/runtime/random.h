// The show's one pseudo-random generator: a 32-bit linear congruential state with
// 16-bit results. Zero when the library is loaded.
#pragma once

#include <cstdint>

namespace show {

// Advances the state once; returns the new high half modulo range (0 .. range - 1).
// Only the low 16 bits of range count; range must not be 0.
std::uint32_t random_below(std::uint32_t range);

// Replaces the low half of the state with the low 16 bits of the millisecond clock,
// then draws as random_below.
std::uint32_t random_below_reseeded(std::uint32_t range);

// Sets the state to the snake game's fixed seed, 0xA4D18090.
void random_seed_fixed();

// The raw state, for tests that follow the generator across scenes.
std::uint32_t random_state();
void set_random_state(std::uint32_t state);

} // namespace show
