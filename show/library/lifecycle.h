// The show library's life: loaded, initialised, released. The entry points forward here.
#pragma once

#include <cstdint>

namespace show {

// Builds the glyph indexes, loads and prepares the archive and allocates the script
// stack, in that order; the heap needs no look-up, every block comes from heap_allocate.
// Only the first call does anything.
void initialize();

// One tick: resume the script if its wait has run out, run the step list, count down.
// Does nothing unless the library is initialised and not yet released.
void step();

// One frame: run the render list. Does nothing unless initialised and not released.
void render();

// Releases the script stack, the glyph indexes and everything else the show allocated.
// A second call does nothing.
void destroy();

std::uint8_t* panel_address();

} // namespace show
