#include "outputs/led_chips.h"

#include <algorithm>
#include <cstdlib>

namespace glowgrid {
namespace {

// A one-wire chip's timing from its datasheet, in ns: the high part of a 0 and of a 1
// (each within ±150 ns), the whole bit (within ±600 ns), and the low gap that latches a
// frame, with a margin over the datasheet's least.
struct one_wire_timing {
    int zero_high_ns;
    int one_high_ns;
    int bit_ns;
    int reset_ns;
};
constexpr int high_tolerance_ns = 150;
constexpr int bit_tolerance_ns = 600;

struct chip_facts {
    std::string_view name;
    led_chip chip;
    int default_hz;
    int lowest_hz;
    int highest_hz;
    one_wire_timing timing; // all zero for a clocked chip
};

// WS2812B: 0 is 400 ns high, 1 is 800 ns, 1.25 µs a bit, a reset of 280 µs or more on
// the newer parts; SK6812: 300 ns, 600 ns, 1.25 µs, 80 µs. Three SPI bits a bit at
// 2.4 MHz give the WS2812 417 and 833 ns, four at 3.2 MHz the SK6812 312 and 625 ns.
constexpr std::array<chip_facts, 6> chips = {{
    {"apa102", led_chip::apa102, 4'000'000, 100'000, 20'000'000, {}},
    {"sk9822", led_chip::sk9822, 4'000'000, 100'000, 20'000'000, {}},
    {"ws2812", led_chip::ws2812, 2'400'000, 2'200'000, 3'000'000, {400, 800, 1250, 300'000}},
    {"sk6812", led_chip::sk6812, 3'200'000, 2'700'000, 4'000'000, {300, 600, 1250, 300'000}},
    {"sk6812-rgbw", led_chip::sk6812_rgbw, 3'200'000, 2'700'000, 4'000'000, {300, 600, 1250, 300'000}},
    {"ws2801", led_chip::ws2801, 1'000'000, 100'000, 25'000'000, {}},
}};

const chip_facts& facts(led_chip chip) {
    return *std::find_if(chips.begin(), chips.end(), [chip](const chip_facts& f) { return f.chip == chip; });
}

bool one_wire(const chip_facts& f) { return f.timing.bit_ns != 0; }

// SPI bits (at hz) nearest to ns.
int bits_for(int ns, int hz) {
    return static_cast<int>((static_cast<std::int64_t>(ns) * hz + 500'000'000) / 1'000'000'000);
}

// How long `bits` SPI bits take at hz, in ns.
int ns_of(int bits, int hz) { return static_cast<int>(static_cast<std::int64_t>(bits) * 1'000'000'000 / hz); }

// A one-wire chip's runs at hz: SPI bits per data bit and the high ones of a 0 and a 1;
// false when they miss the chip's timing.
bool runs_at(const one_wire_timing& t, int hz, int& per_bit, int& zero_high, int& one_high) {
    per_bit = bits_for(t.bit_ns, hz);
    zero_high = bits_for(t.zero_high_ns, hz);
    one_high = bits_for(t.one_high_ns, hz);
    return per_bit >= 3 && per_bit <= 8 && zero_high >= 1 && one_high < per_bit && zero_high < one_high &&
           std::abs(ns_of(zero_high, hz) - t.zero_high_ns) <= high_tolerance_ns &&
           std::abs(ns_of(one_high, hz) - t.one_high_ns) <= high_tolerance_ns &&
           std::abs(ns_of(per_bit, hz) - t.bit_ns) <= bit_tolerance_ns;
}

} // namespace

std::string_view chip_name(led_chip chip) { return facts(chip).name; }

bool chip_by_name(std::string_view name, led_chip& chip) {
    for (const chip_facts& f : chips) {
        if (f.name == name) {
            chip = f.chip;
            return true;
        }
    }
    return false;
}

std::string chip_names() {
    std::string list;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (i > 0) list += i + 1 == chips.size() ? " or " : ", ";
        list += chips[i].name;
    }
    return list;
}

int default_speed_hz(led_chip chip) { return facts(chip).default_hz; }

bool speed_fits_chip(led_chip chip, int speed_hz, std::string& allowed) {
    const chip_facts& f = facts(chip);
    int per_bit = 0;
    int zero_high = 0;
    int one_high = 0;
    if (speed_hz >= f.lowest_hz && speed_hz <= f.highest_hz &&
        (!one_wire(f) || runs_at(f.timing, speed_hz, per_bit, zero_high, one_high)))
        return true;
    allowed = std::to_string(f.lowest_hz) + " to " + std::to_string(f.highest_hz) + " Hz for " +
              std::string(f.name) + " (default " + std::to_string(f.default_hz) + ")";
    return false;
}

chip_encoder::chip_encoder(led_chip chip, int speed_hz, int led_count) : chip_(chip), led_count_(led_count) {
    const chip_facts& f = facts(chip);
    const std::size_t leds = static_cast<std::size_t>(led_count);
    const std::size_t per_led = chip == led_chip::sk6812_rgbw ? 4 : 3;
    if (one_wire(f)) {
        int zero_high = 0;
        int one_high = 0;
        runs_at(f.timing, speed_hz, bits_per_bit_, zero_high, one_high);
        const auto run = [&](bool one) {
            const int high = one ? one_high : zero_high;
            return ((std::uint64_t{1} << high) - 1) << (bits_per_bit_ - high);
        };
        for (std::size_t byte = 0; byte < patterns_.size(); ++byte) {
            std::uint64_t pattern = 0;
            for (int bit = 7; bit >= 0; --bit) pattern = pattern << bits_per_bit_ | run((byte >> bit) & 1);
            patterns_[byte] = pattern;
        }
        reset_bytes_ = static_cast<std::size_t>(
            (static_cast<std::int64_t>(f.timing.reset_ns) * speed_hz / 1'000'000'000 + 7) / 8);
        // Each data bit takes bits_per_bit_ SPI bits, so a data byte takes as many bytes.
        frame_size_ = leds * per_led * static_cast<std::size_t>(bits_per_bit_) + reset_bytes_;
        return;
    }
    // APA102: a start frame of 32 zero bits; the end needs half a clock per LED more for
    // the data to reach the last one, as zeros (ones would light an LED past the board).
    // SK9822 shows what it holds only after 32 more zero bits, then the same end.
    const std::size_t end = std::max<std::size_t>(4, (leds + 15) / 16);
    if (chip == led_chip::apa102) frame_size_ = 4 + 4 * leds + end;
    if (chip == led_chip::sk9822) frame_size_ = 4 + 4 * leds + 4 + end;
    if (chip == led_chip::ws2801) frame_size_ = 3 * leds;
}

std::size_t chip_encoder::led_bytes(const std::uint8_t* rgb, std::uint8_t* out) const {
    const std::uint8_t r = rgb[0];
    const std::uint8_t g = rgb[1];
    const std::uint8_t b = rgb[2];
    switch (chip_) {
    case led_chip::apa102:
    case led_chip::sk9822:
        // 111 and the 5-bit global brightness at full: the levels are in the colours.
        out[0] = 0xff;
        out[1] = b;
        out[2] = g;
        out[3] = r;
        return 4;
    case led_chip::ws2812:
    case led_chip::sk6812:
        out[0] = g;
        out[1] = r;
        out[2] = b;
        return 3;
    case led_chip::sk6812_rgbw: {
        const std::uint8_t w = std::min({r, g, b});
        out[0] = static_cast<std::uint8_t>(g - w);
        out[1] = static_cast<std::uint8_t>(r - w);
        out[2] = static_cast<std::uint8_t>(b - w);
        out[3] = w;
        return 4;
    }
    case led_chip::ws2801:
        out[0] = r;
        out[1] = g;
        out[2] = b;
        return 3;
    }
    return 0;
}

void chip_encoder::encode(std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const bool clocked_frame = chip_ == led_chip::apa102 || chip_ == led_chip::sk9822;
    std::size_t at = clocked_frame ? 4 : 0;
    for (int led = 0; led < led_count_; ++led) {
        std::array<std::uint8_t, 4> bytes{};
        const std::size_t n = led_bytes(channels.data() + 3 * static_cast<std::size_t>(led), bytes.data());
        if (bits_per_bit_ == 0) {
            std::copy_n(bytes.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
            at += n;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t pattern = patterns_[bytes[i]];
            for (int k = bits_per_bit_ - 1; k >= 0; --k) out[at++] = static_cast<std::uint8_t>(pattern >> (8 * k));
        }
    }
    // What follows the LEDs (end frames, the reset gap) is zeros, as filled.
}

} // namespace glowgrid
