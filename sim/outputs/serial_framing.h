// The frames a microcontroller on a serial port reads: Adalight's ("Ada", the LED count
// less one in two bytes, their checksum, then red, green, blue of each LED) and TPM2's
// (0xC9 0xDA, the data's size in two bytes, the data, 0x36). Numbers are big-endian.
#pragma once

#include "outputs/output_settings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace glowgrid {

// "adalight" or "tpm2", as the URL spells it.
std::string_view framing_name(serial_framing framing);

// The bytes of one frame around this many channel values.
std::size_t serial_frame_size(serial_framing framing, std::size_t channel_count);

// Writes one frame around the channel values into out (serial_frame_size() bytes).
// Adalight takes three values per LED.
void frame_for_serial(serial_framing framing, std::span<const std::uint8_t> channels, std::span<std::uint8_t> out);

} // namespace glowgrid
