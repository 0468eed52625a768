// Readers of the byte streams that LEDs and their microcontrollers take, written from the
// chips' datasheets and the framings' descriptions, and the colours the outputs must
// give each LED. Each decoder takes a stream of whole frames and gives every frame as
// red, green, blue per LED, or nothing when the stream breaks the chip's rules.
#pragma once

#include "outputs/output_settings.h"
#include "outputs/wiring.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace output_tests {

using wire_bytes = std::vector<std::uint8_t>;
using wire_frames = std::vector<wire_bytes>; // per frame: red, green, blue of each LED

// What the output of `url` must light for the panel, red, green, blue per LED, worked
// out from the README's rule: round(255 · (level / 63) ^ gamma · brightness / 100 · c /
// 255) for the colour's part c of each channel, the channels in `order`.
inline wire_bytes expected_colours(const std::string& url, const show::panel_frame& panel) {
    glowgrid::output_settings s;
    std::string why;
    if (!glowgrid::parse_output_url(url, s, why)) throw std::runtime_error(why);
    const glowgrid::wiring_map map = glowgrid::wiring_from_settings(s.wiring);
    wire_bytes values(static_cast<std::size_t>(map.led_count) * 3, 0);
    for (std::size_t i = 0; i < panel.size(); ++i) {
        for (std::size_t slot = 0; slot < 3; ++slot) {
            const double c = s.colour[s.channel_order[slot]];
            const double exact = 255.0 * std::pow(panel[i] / 63.0, s.gamma) * s.brightness / 100.0 * c / 255.0;
            values[3 * static_cast<std::size_t>(map.led[i]) + slot] = static_cast<std::uint8_t>(std::lround(exact));
        }
    }
    return values;
}

// APA102 and SK9822: a start frame of 32 zero bits, then per LED 32 bits (111, a 5-bit
// global brightness, blue, green, red), then an end of at least one clock per two LEDs;
// the SK9822 also needs a reset frame of 32 zero bits after the LEDs before that end. The
// end and the next start frame are zeros, so between frames lie at least that many zero
// bytes; the global brightness must be full (31), as the output keeps the levels in the
// colours.
inline std::optional<wire_frames> decode_apa102(const wire_bytes& stream, int leds, bool sk9822) {
    const std::size_t end_bytes = (static_cast<std::size_t>(leds) + 15) / 16 + (sk9822 ? 4 : 0);
    wire_frames frames;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t zeros = 0;
        while (at < stream.size() && stream[at] == 0) ++at, ++zeros;
        if (at == stream.size()) return frames.empty() || zeros < end_bytes ? std::nullopt : std::optional(frames);
        if (zeros < (frames.empty() ? 4 : end_bytes + 4)) return std::nullopt;
        if (stream.size() - at < 4 * static_cast<std::size_t>(leds)) return std::nullopt;
        wire_bytes rgb;
        for (int led = 0; led < leds; ++led, at += 4) {
            if (stream[at] != 0xff) return std::nullopt;
            rgb.insert(rgb.end(), {stream[at + 3], stream[at + 2], stream[at + 1]});
        }
        frames.push_back(rgb);
    }
    return std::nullopt;
}

// WS2801: red, green, blue per LED, clocked; a frame ends with a pause of the clock, so
// the stream is frames of 3 bytes per LED one after the other.
inline std::optional<wire_frames> decode_ws2801(const wire_bytes& stream, int leds) {
    const std::size_t size = 3 * static_cast<std::size_t>(leds);
    if (stream.empty() || stream.size() % size != 0) return std::nullopt;
    wire_frames frames;
    for (std::size_t at = 0; at < stream.size(); at += size)
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    return frames;
}

// One-wire chips on the data line, sampled at the SPI clock: every bit starts high; a
// high part of t0h ± 150 ns is a 0, of t1h ± 150 ns a 1, and a bit lasts 1.25 µs ±
// 600 ns; a low part of at least reset_ns latches the frame. WS2812B: 400 / 800 ns, a
// reset of 280 µs; SK6812: 300 / 600 ns, 80 µs. Bytes go green, red, blue (and white for
// RGBW, which the decoder adds back to each colour), most significant bit first.
struct one_wire_chip {
    int zero_high_ns;
    int one_high_ns;
    int reset_ns;
    bool rgbw;
};
inline constexpr one_wire_chip ws2812_datasheet{400, 800, 280'000, false};
inline constexpr one_wire_chip sk6812_datasheet{300, 600, 80'000, false};
inline constexpr one_wire_chip sk6812_rgbw_datasheet{300, 600, 80'000, true};

inline std::optional<wire_frames> decode_one_wire(const wire_bytes& stream, int leds, int speed_hz,
                                                  const one_wire_chip& chip) {
    const double bit_ns = 1e9 / speed_hz;
    const std::size_t total = stream.size() * 8;
    const auto level = [&](std::size_t bit) { return (stream[bit / 8] >> (7 - bit % 8)) & 1; };
    const std::size_t per_led = chip.rgbw ? 4 : 3;
    wire_frames frames;
    std::vector<int> bits;
    std::size_t at = 0;
    while (at < total) {
        std::size_t high = 0;
        while (at < total && level(at) == 1) ++at, ++high;
        std::size_t low = 0;
        while (at < total && level(at) == 0) ++at, ++low;
        const double high_ns = high * bit_ns;
        const double low_ns = low * bit_ns;
        if (high == 0) return std::nullopt; // the stream starts low: no frame begins so
        if (std::abs(high_ns - chip.zero_high_ns) <= 150)
            bits.push_back(0);
        else if (std::abs(high_ns - chip.one_high_ns) <= 150)
            bits.push_back(1);
        else
            return std::nullopt;
        const bool latched = low_ns >= chip.reset_ns;
        if (!latched && std::abs(high_ns + low_ns - 1250) > 600) return std::nullopt;
        if (!latched) continue;
        if (bits.size() != static_cast<std::size_t>(leds) * per_led * 8) return std::nullopt;
        wire_bytes rgb;
        for (std::size_t led = 0; led < static_cast<std::size_t>(leds); ++led) {
            std::uint8_t b[4] = {};
            for (std::size_t i = 0; i < per_led; ++i)
                for (std::size_t k = 0; k < 8; ++k) b[i] = static_cast<std::uint8_t>(b[i] << 1 | bits[(led * per_led + i) * 8 + k]);
            const int white = chip.rgbw ? b[3] : 0;
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(b[1] + white), static_cast<std::uint8_t>(b[0] + white),
                                   static_cast<std::uint8_t>(b[2] + white)});
        }
        frames.push_back(rgb);
        bits.clear();
    }
    // A frame not latched by its reset gap is not shown.
    if (!bits.empty()) return std::nullopt;
    return frames;
}

// Adalight: "Ada", the LED count less one (high byte, low byte), their checksum high ^
// low ^ 0x55, then red, green, blue per LED. TPM2: 0xC9, 0xDA (a data frame), the data's
// size (high, low), the data, 0x36. Takes the whole frames at the start of `stream`,
// removing them; nothing when what is there is no frame.
inline std::optional<wire_frames> take_serial_frames(wire_bytes& stream, glowgrid::serial_framing framing) {
    wire_frames frames;
    std::size_t at = 0;
    for (;;) {
        const std::size_t left = stream.size() - at;
        if (framing == glowgrid::serial_framing::adalight) {
            if (left < 6) break;
            if (stream[at] != 'A' || stream[at + 1] != 'd' || stream[at + 2] != 'a' ||
                (stream[at + 3] ^ stream[at + 4] ^ 0x55) != stream[at + 5])
                return std::nullopt;
            const std::size_t size = 3 * ((static_cast<std::size_t>(stream[at + 3]) << 8 | stream[at + 4]) + 1);
            if (left < 6 + size) break;
            frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                stream.begin() + static_cast<std::ptrdiff_t>(at + 6 + size));
            at += 6 + size;
        } else {
            if (left < 4) break;
            if (stream[at] != 0xc9 || stream[at + 1] != 0xda) return std::nullopt;
            const std::size_t size = static_cast<std::size_t>(stream[at + 2]) << 8 | stream[at + 3];
            if (left < 5 + size) break;
            if (stream[at + 4 + size] != 0x36) return std::nullopt;
            frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
            at += 5 + size;
        }
    }
    stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}

} // namespace output_tests
