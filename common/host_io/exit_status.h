// The exit statuses of every program of ours, glowgrid and the tools alike.
#pragma once

#include <cstdio>
#include <string>

namespace glowgrid {

// A failed start, or output that cannot be written: E_FAIL, 0x80004005 (a shell sees
// its low byte, 5).
inline constexpr int e_fail = static_cast<int>(0x80004005u);

// A command line that cannot be understood, or files that --check finds wrong.
inline constexpr int bad_options = 2;

// --headless play whose outputs have all ended for good (a raw reader that went away),
// so that a supervisor starts it again.
inline constexpr int outputs_ended = 1;

// A recording ended early by SIGINT or SIGTERM; what it wrote until then is kept.
inline constexpr int interrupted = 130;

// Says `why` on standard error as one line of `program`'s and gives E_FAIL: how a start
// or a write that failed ends.
inline int failed(const std::string& why, const char* program = "glowgrid") {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return e_fail;
}

} // namespace glowgrid
