// One play of the show, the same for every view and for recordings: a view supplies
// only how it waits (its player_view) and what it shows (a consumer).
#pragma once

#include "host/frame_consumer.h"
#include "host/player.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace glowgrid {

// Opens the show, catches the signals, hands every frame to `consumers` in the order
// given (null ones are left out), plays, and closes the show. With a view, in real time
// through it, for `ticks` ticks of show time at most when given; without one, `ticks`
// ticks (which must be given) on the show's own clock, as fast as the machine goes.
// Why play ended, or nothing with a one-line reason when the show cannot be opened.
std::optional<play_end> play_show(player_view* view, std::initializer_list<frame_consumer*> consumers,
                                  std::optional<std::uint64_t> ticks, std::string& why);

} // namespace glowgrid
