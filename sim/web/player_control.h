// What the web server asks of the real-time player: post a command and read a status
// snapshot. Both are called on the server's thread while the player runs on its own.
#pragma once

#include "host/frame_consumer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

enum class player_command { pause, resume, step, skip, swap_colour, glow };

// The names the API takes, in the order of player_command.
inline constexpr std::array<std::string_view, 6> player_command_names = {"pause", "resume",      "step",
                                                                          "skip",  "swap_colour", "glow"};

inline std::optional<player_command> player_command_named(std::string_view name) {
    for (std::size_t i = 0; i < player_command_names.size(); ++i)
        if (player_command_names[i] == name) return static_cast<player_command>(i);
    return std::nullopt;
}

// One network output's counters.
struct output_counters {
    std::string name;
    std::uint64_t packets_sent = 0;
    std::uint64_t errors = 0;
};

struct web_status {
    std::uint64_t tick = 0; // main_step calls so far
    bool paused = false;
    view_settings view;
    std::vector<output_counters> outputs;
};

class player_control {
public:
    virtual ~player_control() = default;
    // Queues the command for the player's next loop; must not block.
    virtual void post(player_command command) = 0;
    virtual web_status status() = 0;
};

} // namespace glowgrid
