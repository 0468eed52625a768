// The panel buffer: one static block for the library's whole life, laid out as
// runtime/board.h says; render callbacks write it, the host reads it between calls.
#pragma once

#include "runtime/board.h"

namespace show {

extern panel_frame panel;

} // namespace show
