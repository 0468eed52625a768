#include "views/headless_view.h"

#include "host/exit_status.h"
#include "host/player.h"

#include <poll.h>

#include <cstdio>
#include <string>

namespace glowgrid {
namespace {

// Waits for nothing but the next tick or the player's wake-up.
class headless_view final : public player_view {
public:
    bool wait(std::chrono::microseconds time, int wake_fd) override {
        pollfd wake{wake_fd, POLLIN, 0};
        poll_for(&wake, 1, time);
        return true;
    }
};

} // namespace

int run_headless(frame_consumer& outputs) {
    std::string why;
    if (!player_open(why)) {
        std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
        return e_fail;
    }
    player_catch_signals();
    headless_view view;
    player_add_consumer(outputs);
    player_run(view);
    player_remove_consumer(outputs);
    player_close();
    return 0;
}

} // namespace glowgrid
