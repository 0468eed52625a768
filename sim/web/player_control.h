// What the web server asks of the real-time player: post a command and read a status
// snapshot. Both are called on the server's thread while the player runs on its own.
#pragma once

#include "host/commands.h"
#include "host/frame_consumer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glowgrid {

// The commands the API takes, by the names the player gives them (quit is not one: a
// viewer stops watching, not the show).
inline constexpr std::array<std::pair<std::string_view, command>, 7> web_commands{{
    {"pause", command::pause},
    {"resume", command::resume},
    {"toggle_pause", command::toggle_pause},
    {"step", command::step},
    {"skip", command::skip},
    {"swap_colour", command::swap_colour},
    {"glow", command::glow},
}};

inline std::optional<command> web_command_named(std::string_view name) {
    for (const auto& [known, what] : web_commands)
        if (known == name) return what;
    return std::nullopt;
}

// One output's counters and what it is doing ("sending", "resolving", a fault).
struct output_counters {
    std::string name;
    std::uint64_t packets_sent = 0;
    std::uint64_t errors = 0;
    std::string state;
};

// The daily schedule as it stands: whether there is one, the brightness the outputs get
// now (percent) and the period in force, from and until in minutes after midnight.
struct schedule_report {
    bool configured = false;
    int brightness = 100;
    std::optional<std::pair<int, int>> period;
};

struct web_status {
    std::uint64_t tick = 0;      // main_step calls so far
    std::uint64_t uptime_ms = 0; // since the show started
    bool paused = false;
    view_settings view;
    std::vector<output_counters> outputs;
    schedule_report schedule;
};

class player_control {
public:
    virtual ~player_control() = default;
    // Queues the command for the player's next loop; must not block. False when the
    // queue is full (the show is held up, or commands come faster than it takes them).
    virtual bool post(command given) = 0;
    virtual web_status status() = 0;
};

} // namespace glowgrid
