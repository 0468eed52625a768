/*
 * Sleeps until the time is up or wake_fd is readable; never ends play.
 */
#include "views/headless_view.h"

#include <poll.h>

namespace glowgrid {

bool headless_view::wait(std::chrono::microseconds time, int wake_fd) {
    pollfd wake{wake_fd, POLLIN, 0};
    poll_for(&wake, 1, time);
    return true;
}

} // namespace glowgrid
