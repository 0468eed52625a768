// How long the show's opening lasts with the archive in use: the recording default and
// the figure `glowgrid --help` gives. The portraits' lengths set it, so it is measured
// when asked, on data/images.pak in the working directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glowgrid {

// Ticks from the first step to the end of the opening, as the opening_length program
// beside this one measures it (it plays the opening headless, in a fraction of a second).
// Nothing with a one-line reason when it cannot.
std::optional<std::int64_t> measure_opening(std::string& why);

} // namespace glowgrid
