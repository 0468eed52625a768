// glowgrid's exit statuses.
#pragma once

namespace glowgrid {

// A failed start or a recording that cannot be written: E_FAIL, 0x80004005 (a shell sees
// its low byte, 5).
inline constexpr int e_fail = static_cast<int>(0x80004005u);

// Options that cannot be understood.
inline constexpr int bad_options = 2;

// --headless play whose outputs have all ended for good (a raw reader that went away),
// so that a supervisor starts it again.
inline constexpr int outputs_ended = 1;

} // namespace glowgrid
