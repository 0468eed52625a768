// The module's one exported symbol: its entry points, for glowgrid to find by name.
#include "board_module/board_module.h"

#include "board/board_recording.h"
#include "board/window_view.h"

namespace {

constexpr glowgrid::board_module entry_points{&glowgrid::open_window_view, &glowgrid::open_board_recording};

} // namespace

extern "C" __attribute__((visibility("default"))) const glowgrid::board_module* glowgrid_board_module() {
    return &entry_points;
}
