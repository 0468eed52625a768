// The text engine: the two compiled-in fonts and their glyph indexes.
#pragma once

namespace show {

// Builds the glyph indexes of both fonts and leaves font 0 current.
void text_init();

// Releases the glyph indexes.
void text_shutdown();

} // namespace show
