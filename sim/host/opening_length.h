// How long the show's opening lasts with the archive in use, and where its parts begin:
// the recording default and the start of --from. The portraits' lengths and the words
// set them, so they are measured when asked, by the opening_length program beside this
// one, on the archive the show would read (a show of one's own included). The built-in
// show's figure that `glowgrid --help` gives is measured by the build instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glowgrid {

// Ticks from the first step to the end of the opening, as the opening_length program
// beside this one measures it (it plays the opening headless, in a fraction of a second).
// Nothing with a one-line reason when it cannot.
std::optional<std::int64_t> measure_opening(std::string& why);

// Where --from starts: the tick in whose step the part `where` of the opening begins,
// so that the show stepped that many times plays on from there. `where` is a person's
// number (from 1) or nickname (any case), "heading", "names" (the first person) or
// "loop" (the scenes after the opening). Nothing with a one-line reason that lists what
// there is when `where` names nothing.
std::optional<std::int64_t> opening_part_tick(const std::string& where, std::string& why);

} // namespace glowgrid
