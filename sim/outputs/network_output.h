// DDP, E1.31 and Art-Net outputs over UDP.
#pragma once

#include "outputs/output.h"

namespace glowgrid {

// Opens a network output (see open_output). Null with one line in why for a bad map
// file, an E1.31 source id that can be neither kept nor derived, or a socket that
// cannot be made (no descriptor left).
std::unique_ptr<output> open_network_output(const output_settings& settings, std::string& why);

} // namespace glowgrid
