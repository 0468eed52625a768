// Image records: start-up reordering of every image's pixels into whole frames.
#pragma once

namespace show {

// Reorders every image record's pixel block to frame-major order and clamps it to 0..63.
void prepare_images();

} // namespace show
