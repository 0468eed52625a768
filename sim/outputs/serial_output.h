// LEDs behind a microcontroller on a serial port (serial:/dev/ttyUSB0?protocol=...): each
// frame in Adalight's or TPM2's framing (serial_framing.h), at any baud rate the port
// takes (up to 2,000,000 and beyond), the port in raw mode. A frame that finds the port
// still sending earlier bytes is left out, not queued, so the LEDs never fall behind the
// show; a port that goes away (a USB cable pulled) is one line, and it is opened again
// when it comes back. On a path that is not a serial port (a file, a FIFO) the same
// bytes are written.
#pragma once

#include "outputs/output.h"

namespace glowgrid {

std::unique_ptr<output> open_serial_output(const output_settings& settings, std::string& why);

} // namespace glowgrid
