// The commands: what each key gives in the window and the terminal alike, and the names
// other front ends send.
#include "host/commands.h"

#include <gtest/gtest.h>

namespace {

using namespace glowgrid;

// Shift is covered by listing both letter cases as separate keys, because command_for_key receives
// only a key code and no modifier state.
TEST(commands, keys_give_their_commands_with_or_without_shift) {
    struct key_case {
        std::int32_t key;
        std::optional<command> given;
    };
    // The nullopt rows require unbound keys, zero and codes far beyond the character range to give
    // no command.
    const key_case cases[] = {
        {27, command::quit},         {'q', command::quit},          {'Q', command::quit},
        {'c', command::swap_colour}, {'C', command::swap_colour},   {'f', command::glow},
        {'F', command::glow},        {'s', command::skip},          {'S', command::skip},
        {'p', command::toggle_pause}, {'P', command::toggle_pause}, {'n', command::step},
        {'N', command::step},        {'x', std::nullopt},           {' ', std::nullopt},
        {'[', std::nullopt},         {0, std::nullopt},             {0x4000004f, std::nullopt}, // SDL's right arrow
    };
    // A failure prints the key as a number, so 'q' shows as 113.
    for (const key_case& c : cases) EXPECT_EQ(command_for_key(c.key), c.given) << c.key;
}

// Two commands sharing a name would fail here, since the lookup can return only one of them.
TEST(commands, every_name_reads_back_as_its_command_and_nothing_else_does) {
    for (const command c : all_commands) {
        EXPECT_EQ(command_named(command_name(c)), c) << command_name(c);
        EXPECT_FALSE(command_description(c).empty());
    }
    // The round trip would still pass if a name changed in both directions, so these literals pin
    // the spelling.
    EXPECT_EQ(command_name(command::swap_colour), "swap_colour");
    EXPECT_EQ(command_name(command::toggle_pause), "toggle_pause");
    // Matching is exact: case, a trailing space or newline, a prefix such as "swap" and an extra
    // letter each prevent it.
    for (const char* text : {"", "Pause", "pause ", "swap", "quit\n", "stepp"})
        EXPECT_EQ(command_named(text), std::nullopt) << text;
}

} // namespace
