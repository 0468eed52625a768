// The raw stream: the 576 levels (0..63) of every frame, row by row from the top left,
// to standard output, a FIFO or a file, for scripts that drive LEDs themselves.
#pragma once

#include "outputs/output.h"

namespace glowgrid {

// Opens a raw output. The writing happens on a thread of its own, so a slow reader
// costs it frames but never delays the show: a frame that arrives while the previous
// one is still being written replaces any frame still waiting. A FIFO is opened once a
// reader opens it, and again for the next reader when one goes away; standard output
// whose reader goes away (EPIPE: a pipe into a program that ended) cannot come back, so
// that, like a failed write, ends this output for good with one line on standard error.
// A file or a device is written at once.
std::unique_ptr<output> open_raw_output(const output_settings& settings, std::string& why);

} // namespace glowgrid
