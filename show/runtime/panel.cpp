#include "runtime/panel.h"

namespace show {

// Zero when the library is loaded; nothing in the runtime ever clears or moves it.
alignas(64) constinit panel_frame panel{};

} // namespace show
