// LEDs on this machine's SPI pins (spi:/dev/spidev0.0?chip=...): each frame in the
// chip's bytes (led_chips.h), sent through the kernel's spidev at the chip's clock. On a
// path that is not an SPI device (a file, a FIFO, /dev/null) the same bytes are written,
// frame after frame, for a script or a test to read.
#pragma once

#include "outputs/output.h"

namespace glowgrid {

std::unique_ptr<output> open_spi_output(const output_settings& settings, std::string& why);

} // namespace glowgrid
