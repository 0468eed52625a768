// The commands a person gives the real-time player, from a key in the window or the
// terminal, or by name from another front end. One table maps keys and names to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace glowgrid {

enum class command {
    quit,         // Escape or Q: play ends, status 0
    swap_colour,  // C: the red and blue factors change places
    glow,         // F: the glow sprites on or off
    skip,         // S: 1000 ms added to the next stepping
    toggle_pause, // P: pauses or resumes; the camera keeps turning
    pause,        // pauses (nothing when paused already)
    resume,       // resumes (nothing when running)
    step,         // N: one tick while paused, nothing while running
};

inline constexpr std::array all_commands{command::quit,         command::swap_colour, command::glow,
                                         command::skip,         command::toggle_pause, command::pause,
                                         command::resume,       command::step};

// The command a key gives: `key` is a character as a terminal sends it or an SDL key code
// (a letter is its lower-case character); letters count with or without Shift and Caps
// Lock, Escape is 27. Nothing for other keys.
std::optional<command> command_for_key(std::int32_t key);

// The command's name as front ends send it: "quit", "swap_colour", "glow", "skip",
// "toggle_pause", "pause", "resume", "step".
std::string_view command_name(command c);

// The command of that name, exactly as command_name spells it; nothing for any other text.
std::optional<command> command_named(std::string_view name);

// True for a command a viewer may give from afar (the web page): every one but quit, as
// a viewer stops watching, not the show.
bool remote_command(command c);

// What the command does, in a few words for a button or a help line.
std::string_view command_description(command c);

} // namespace glowgrid
