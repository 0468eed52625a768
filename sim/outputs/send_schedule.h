// When a network output sends a frame: every stepped frame (send=every) or only frames
// whose values changed (send=changes), and in either case a repeat so that a receiver
// never goes a second of real time without one, as receivers that time out need. Nothing
// goes out before the show's first stepped frame: the panel the player shows before tick
// 1 (or before a new show's first) is not one of the show's frames, and the raw stream
// and --dump do not have it either; a paused show's picture is one, for an output opened
// while the show is paused. Times are steady-clock milliseconds passed in, so tests can
// drive them.
#pragma once

#include "outputs/output_settings.h"

#include <cstdint>

namespace glowgrid {

class send_schedule {
public:
    // The longest a receiver waits for a frame.
    static constexpr std::int64_t most_quiet_ms = 1000;

    explicit send_schedule(send_policy policy) : policy_(policy) {}

    // Whether the frame handed at now_ms goes out; `changed` says that its values differ
    // from the last ones sent. Every frame handed is to be asked about, in turn.
    bool due(std::int64_t now_ms, bool stepped, bool paused, bool changed);

    // The frame handed at now_ms was sent.
    void sent(std::int64_t now_ms);

private:
    send_policy policy_;
    bool started_ = false;       // a stepped frame (or a paused one) has come
    bool ever_sent_ = false;
    std::int64_t last_sent_ms_ = 0;
    std::int64_t last_frame_ms_ = 0; // when the frame before was handed
};

} // namespace glowgrid
