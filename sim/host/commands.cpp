/*
 * Keeps one row per command and answers from it: lookups by key or name scan the rows, while name,
 * description and remote permission index straight by the enum value. The table must therefore
 * follow the enum's order, which is checked at compile time.
 */
#include "host/commands.h"

namespace glowgrid {
namespace {

constexpr std::int32_t escape_key = 27;

// One row per command: its name, its key (0: none of its own), what it does and whether
// a viewer may give it from afar.
struct command_row {
    command what;
    std::string_view name;
    char key;
    std::string_view description;
    bool remote;
};

constexpr std::array<command_row, all_commands.size()> command_table{{
    {command::quit, "quit", 'q', "quit", false},
    {command::swap_colour, "swap_colour", 'c', "swap red and blue", true},
    {command::glow, "glow", 'f', "glow on or off", true},
    {command::skip, "skip", 's', "skip one second", true},
    {command::toggle_pause, "toggle_pause", 'p', "pause or resume", true},
    {command::pause, "pause", 0, "pause", true},
    {command::resume, "resume", 0, "resume", true},
    {command::step, "step", 'n', "one tick while paused", true},
}};

constexpr const command_row& row_of(command c) { return command_table[static_cast<std::size_t>(c)]; }

// A row left out at the end would be value-initialised to quit, whose value is 0, and fail here
// too.
static_assert([] {
    for (std::size_t i = 0; i < command_table.size(); ++i)
        if (command_table[i].what != all_commands[i] || static_cast<std::size_t>(all_commands[i]) != i) return false;
    return true;
}());

} // namespace

std::optional<command> command_for_key(std::int32_t key) {
    // Escape is a second key for quit, whose row already holds 'q'.
    if (key == escape_key) return command::quit;
    // 'P' (80) becomes 112, which is 'p'.
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    // Rows without a key hold 0, so key code 0 must not match pause.
    for (const command_row& row : command_table)
        if (row.key != 0 && row.key == key) return row.what;
    return std::nullopt;
}

std::string_view command_name(command c) { return row_of(c).name; }

std::optional<command> command_named(std::string_view name) {
    for (const command_row& row : command_table)
        if (row.name == name) return row.what;
    return std::nullopt;
}

std::string_view command_description(command c) { return row_of(c).description; }

bool remote_command(command c) { return row_of(c).remote; }

} // namespace glowgrid
