/*
 * Wraps one frame of channel values in the bytes a serial LED controller reads. A caller sizes its
 * buffer with serial_frame_size() and hands it to frame_for_serial(), which does not check the
 * length. Both count from the same header constants, so a change to either layout has to reach
 * both functions.
 */
#include "outputs/serial_framing.h"

#include <algorithm>
#include <array>

namespace glowgrid {
namespace {

constexpr std::array<std::uint8_t, 3> adalight_magic = {'A', 'd', 'a'};
constexpr std::size_t adalight_header = 6;
constexpr std::uint8_t tpm2_start = 0xc9;
constexpr std::uint8_t tpm2_data_frame = 0xda;
constexpr std::uint8_t tpm2_end = 0x36;
constexpr std::size_t tpm2_header = 4;

} // namespace

std::string_view framing_name(serial_framing framing) {
    return framing == serial_framing::adalight ? "adalight" : "tpm2";
}

std::size_t serial_frame_size(serial_framing framing, std::size_t channel_count) {
    return framing == serial_framing::adalight ? adalight_header + channel_count : tpm2_header + channel_count + 1;
}

void frame_for_serial(serial_framing framing, std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) {
    if (framing == serial_framing::adalight) {
        // For 300 LEDs, 900 values give last_led 299 (0x012b): high 0x01, low 0x2b, checksum 0x7f.
        const std::size_t last_led = channels.size() / 3 - 1;
        const auto high = static_cast<std::uint8_t>(last_led >> 8);
        const auto low = static_cast<std::uint8_t>(last_led & 0xff);
        std::copy(adalight_magic.begin(), adalight_magic.end(), out.begin());
        out[3] = high;
        out[4] = low;
        out[5] = static_cast<std::uint8_t>(high ^ low ^ 0x55);
        std::copy(channels.begin(), channels.end(), out.begin() + adalight_header);
        return;
    }
    out[0] = tpm2_start;
    out[1] = tpm2_data_frame;
    // 900 values are 0x0384, sent as 0x03, 0x84; the end byte lands at index 904.
    out[2] = static_cast<std::uint8_t>(channels.size() >> 8);
    out[3] = static_cast<std::uint8_t>(channels.size() & 0xff);
    std::copy(channels.begin(), channels.end(), out.begin() + tpm2_header);
    out[tpm2_header + channels.size()] = tpm2_end;
}

} // namespace glowgrid
