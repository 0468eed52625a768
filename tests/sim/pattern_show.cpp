// A stand-in show library for the simulator's tests: the five entry points, drawing a
// fixed pattern from the first step on, and (when PATTERN_SHOW_LOG names a file) a log
// of its calls, one letter each: M matrixaddr, I initialize, S step, R render, D destroy.
// Built without main_step and main_render as pattern_show_incomplete, and with a
// matrixaddr that gives a null address as pattern_show_null_panel.
//
// The pattern marks the corners with falling levels, so their order shows on screen:
// byte 0 = 63 (glowing), byte 23 = 47, byte 552 = 32, byte 575 = 16, all else 0.
#include "runtime/board.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define PATTERN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The panel buffer, and whether a step has happened yet (the first frame is dark).
std::uint8_t panel[show::panel_bytes];
bool stepped = false;
std::FILE* log_file = nullptr;

void note(char call) {
    if (log_file == nullptr) {
        const char* path = std::getenv("PATTERN_SHOW_LOG");
        if (path == nullptr) return;
        log_file = std::fopen(path, "w");
        if (log_file == nullptr) return;
    }
    std::fputc(call, log_file);
    std::fflush(log_file);
}

} // namespace

PATTERN_EXPORT std::uint8_t* matrixaddr() {
    note('M');
#ifdef PATTERN_NULL_PANEL
    return nullptr;
#else
    return panel;
#endif
}
PATTERN_EXPORT void main_initialize() { note('I'); }
PATTERN_EXPORT void main_destroy() {
    note('D');
    if (log_file != nullptr) std::fclose(log_file);
    log_file = nullptr;
}
#ifndef PATTERN_INCOMPLETE
PATTERN_EXPORT void main_step() {
    note('S');
    stepped = true;
}
PATTERN_EXPORT void main_render() {
    note('R');
    if (!stepped) return;
    panel[0] = 63;
    panel[23] = 47;
    panel[552] = 32;
    panel[575] = 16;
}
#endif
