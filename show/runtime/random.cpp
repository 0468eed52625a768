#include "runtime/random.h"

#include "runtime/platform.h"

namespace show {
namespace {

constexpr std::uint32_t multiplier = 129;
constexpr std::uint32_t increment = 0x56431276;
constexpr std::uint32_t fixed_seed = 0xA4D18090;

// High half and low half of 16 bits each; changed only by the three draws below.
constinit std::uint32_t state = 0;

} // namespace

std::uint32_t random_below(std::uint32_t range) {
    state = multiplier * state + increment; // mod 2^32 by unsigned wrap-around
    return (state >> 16) % (range & 0xFFFFu);
}

std::uint32_t random_below_reseeded(std::uint32_t range) {
    state = (state & 0xFFFF0000u) | (tick_count() & 0xFFFFu);
    return random_below(range);
}

void random_seed_fixed() { state = fixed_seed; }

std::uint32_t random_state() { return state; }
void set_random_state(std::uint32_t value) { state = value; }

} // namespace show
