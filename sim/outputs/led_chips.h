// The LED chips a strip on an SPI bus has, and the bytes one frame of them takes on the
// bus. Clocked chips (APA102, SK9822, WS2801) take their bits as they are, on the bus's
// clock; one-wire chips (WS2812, SK6812) read only the data line, so each of their bits
// is a run of SPI bits at a speed that makes the run's high part as long as the chip
// wants for a 0 or a 1, and a frame ends with low bytes as long as the chip's reset gap.
#pragma once

#include "outputs/output_settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glowgrid {

// "apa102", "sk9822", "ws2812", "sk6812", "sk6812-rgbw" or "ws2801", as the URL spells it.
std::string_view chip_name(led_chip chip);

// The chip whose name this is; false for none.
bool chip_by_name(std::string_view name, led_chip& chip);

// "apa102, sk9822, ws2812, sk6812, sk6812-rgbw or ws2801", for a message.
std::string chip_names();

// The bus clock a chip gets when the URL names none, in Hz.
int default_speed_hz(led_chip chip);

// Whether the chip works at this clock; false with what is allowed (speeds in Hz) in
// `allowed`.
bool speed_fits_chip(led_chip chip, int speed_hz, std::string& allowed);

// A chip's frame for a number of LEDs at a clock, worked out once; encode() then only
// writes bytes. Channel values come three per LED in the order levels made them (red,
// green, blue for order=rgb) and go out in the chip's own order: APA102 and SK9822 blue,
// green, red; WS2812 and SK6812 green, red, blue (RGBW: white taken out of the three);
// WS2801 red, green, blue.
class chip_encoder {
public:
    chip_encoder(led_chip chip, int speed_hz, int led_count);

    // The bytes of one frame on the bus.
    std::size_t frame_size() const { return frame_size_; }

    // Writes one frame of 3 · led_count channel values into out (frame_size() bytes).
    void encode(std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) const;

private:
    // The chip's bytes of one LED, in the order they go out; returns how many (3 or 4).
    std::size_t led_bytes(const std::uint8_t* rgb, std::uint8_t* out) const;

    led_chip chip_;
    int led_count_;
    std::size_t frame_size_ = 0;
    // One-wire chips: the SPI bits of each data byte, the first in the top bits, and how
    // many there are per data bit; the reset gap's low bytes.
    std::array<std::uint64_t, 256> patterns_{};
    int bits_per_bit_ = 0;
    std::size_t reset_bytes_ = 0;
};

} // namespace glowgrid
