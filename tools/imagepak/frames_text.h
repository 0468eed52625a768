// The plain-text frame format (.frames): one character per LED, frames of 24 lines of
// 24 characters separated by blank lines. The full rules are at the top of
// frames_text.cpp and in `imagepak --help`.
#pragma once

#include "animation.h"

#include <string>
#include <string_view>

namespace imagepak {

// Parses the text of a .frames file. Throws input_error "<file_name>:<line>: <what>" for
// anything that breaks the format.
animation parse_frames(std::string_view text, const std::string& file_name);

// Writes an animation in the format with the default legend, a run of equal frames as
// one frame with "hold N", and `comment` as a first comment line (its control
// characters as \xNN, so it stays one line).
std::string format_frames(const animation& frames, std::string_view comment);

} // namespace imagepak
