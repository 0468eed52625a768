// Descriptors are the one thing outputs could take all of: each raw target holds one
// (network outputs share a few sockets), and a process may open only so many (often
// 1,024). Outputs are
// opened only while a reserve stays free for the show's own files (the library and its
// archive, opened again at a restart, the files a reload reads, the web view's
// connections), so that too many outputs are refused by name instead of breaking the
// show or sending nothing.
#pragma once

#include "outputs/output_settings.h"

#include <string>

namespace glowgrid {

// Descriptors that outputs never take.
inline constexpr int descriptors_kept_for_the_show = 128;

// Descriptors an output with these settings holds while it runs.
int descriptors_held(const output_settings& settings);

// What outputs may still open: what this process may open at most (RLIMIT_NOFILE) less
// what it has open now and less the reserve; `how` says those figures in words, for a
// message. A very large number when the system cannot tell.
struct descriptor_room {
    long free = 0;
    std::string how; // "glowgrid may open 1024, has 900 open and keeps 128 for the show's own files"
};
descriptor_room descriptors_free_for_outputs();

} // namespace glowgrid
