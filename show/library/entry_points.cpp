// The library's whole interface to its host: five undecorated C names, no arguments.
// Nothing else is exported (see showcore.map).
#include "library/lifecycle.h"

#include <cstdint>

#define SHOW_EXPORT extern "C" __attribute__((visibility("default")))

SHOW_EXPORT void main_initialize() { show::initialize(); }
SHOW_EXPORT void main_step() { show::step(); }
SHOW_EXPORT void main_render() { show::render(); }
SHOW_EXPORT void main_destroy() { show::destroy(); }
SHOW_EXPORT std::uint8_t* matrixaddr() { return show::panel_address(); }
