// The library's whole interface to its host: the five undecorated C names of showcore.h,
// no arguments. Nothing else is exported (see showcore.map).
#include "showcore.h"

#include "library/lifecycle.h"
#include "runtime/board.h"

#define SHOW_EXPORT extern "C" __attribute__((visibility("default")))

// The public header states the board's constants for C hosts; they are the show's own.
static_assert(SHOWCORE_BOARD_SIDE == show::board_side);
static_assert(SHOWCORE_PANEL_BYTES == show::panel_bytes);
static_assert(SHOWCORE_TOP_LEVEL == show::top_level);
static_assert(SHOWCORE_TICK_MS == show::tick_ms);

SHOW_EXPORT void main_initialize() { show::initialize(); }
SHOW_EXPORT void main_step() { show::step(); }
SHOW_EXPORT void main_render() { show::render(); }
SHOW_EXPORT void main_destroy() { show::destroy(); }
SHOW_EXPORT const std::uint8_t* matrixaddr() { return show::panel_address(); }
