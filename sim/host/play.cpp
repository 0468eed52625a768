#include "host/play.h"

namespace glowgrid {

std::optional<play_end> play_show(player_view* view, std::initializer_list<frame_consumer*> consumers,
                                  std::optional<std::uint64_t> ticks, std::string& why) {
    if (!player_open(why)) return std::nullopt;
    player_catch_signals();
    for (frame_consumer* consumer : consumers)
        if (consumer != nullptr) player_add_consumer(*consumer);
    const play_end end = view != nullptr ? player_run(*view, ticks) : player_run_ticks(ticks.value_or(0));
    // The show goes, and with it the consumers, before any of them does.
    player_close();
    return end;
}

} // namespace glowgrid
