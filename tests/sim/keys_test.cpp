// The keys and what they do.
#include "host/keys.h"

#include <gtest/gtest.h>

namespace {

using namespace glowgrid;

// Keys are matched as lower-case codes, with 27 for Escape. The x, q and space rows pin that an
// unbound key gives none, so q does not quit. A failure prints the key's number.
TEST(keys, letters_and_escape_map_to_their_actions) {
    struct key_case {
        std::int32_t key;
        key_action action;
    };
    const key_case cases[] = {
        {27, key_action::quit},         {'c', key_action::swap_colours}, {'f', key_action::toggle_flares},
        {'s', key_action::skip_second}, {'p', key_action::pause},        {'n', key_action::single_step},
        {'x', key_action::none},        {'q', key_action::none},         {' ', key_action::none},
    };
    for (const key_case& c : cases) EXPECT_EQ(action_for_key(c.key), c.action) << c.key;
}

} // namespace
