// What the web server asks of the real-time player: post a command and read a status
// snapshot. Both are called on the server's thread while the player runs on its own.
#pragma once

#include "host/commands.h"
#include "host/frame_consumer.h"
#include "outputs/output_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glowgrid {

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
    std::vector<output_status> outputs;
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
