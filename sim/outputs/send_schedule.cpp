#include "outputs/send_schedule.h"

#include <algorithm>

namespace glowgrid {
namespace {

// The player hands a frame at least every 43 ms (a tick of real-time play, also while
// paused), and sometimes one more in between (a command's redraw).
constexpr std::int64_t usual_gap_ms = 43;

} // namespace

bool send_schedule::due(std::int64_t now_ms, bool stepped, bool paused, bool changed) {
    const std::int64_t gap = std::max(now_ms - last_frame_ms_, usual_gap_ms);
    last_frame_ms_ = now_ms;
    started_ = started_ || stepped || paused;
    if (!started_) return false;
    if (!ever_sent_ || (stepped && policy_ == send_policy::every_frame) || changed) return true;
    // The next frame comes about a gap from now: repeat now when waiting for it would
    // leave the receiver more than a second without a frame.
    return now_ms - last_sent_ms_ + gap > most_quiet_ms;
}

void send_schedule::sent(std::int64_t now_ms) {
    ever_sent_ = true;
    last_sent_ms_ = now_ms;
}

} // namespace glowgrid
