/*
 * Cuts a frame of channel values into DDP packets whose sizes are fixed at construction. For each
 * frame encode() writes headers and data into the same buffers, taking each data length back from
 * the buffer's size, so a frame must have at least channel_count values. The sequence number
 * carries on from one frame to the next.
 */
#include "outputs/ddp_encoder.h"

#include <algorithm>

namespace glowgrid {
namespace {

constexpr std::uint8_t version_1 = 0x40; // flags: version bits 01
constexpr std::uint8_t push_flag = 0x01;
constexpr std::uint8_t rgb_8_bit = 0x0b;  // data type: RGB, 8 bits per element
constexpr std::uint8_t grey_8_bit = 0x23; // data type: greyscale, 8 bits per element
constexpr std::uint8_t display_id = 1;    // the receiver's default output device

} // namespace

ddp_encoder::ddp_encoder(int channel_count, int channels_per_led)
    : data_type_(channels_per_led == 3 ? rgb_8_bit : grey_8_bit) {
    const std::size_t total = static_cast<std::size_t>(channel_count);
    // 3000 channels, for example, become packets with 1440, 1440 and 120 bytes of data.
    for (std::size_t offset = 0; offset < total; offset += ddp_most_data) {
        datagram packet;
        packet.bytes.resize(ddp_header_size + std::min(ddp_most_data, total - offset));
        packets_.push_back(std::move(packet));
    }
}

std::span<const datagram> ddp_encoder::encode(std::span<const std::uint8_t> channels) {
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < packets_.size(); ++i) {
        std::span<std::uint8_t> out(packets_[i].bytes);
        const std::size_t length = out.size() - ddp_header_size;
        // Counts packets, not frames: 15 is followed by 1, so 0 is never sent.
        sequence_ = static_cast<std::uint8_t>(sequence_ % 15 + 1);
        out[0] = static_cast<std::uint8_t>(version_1 | (i + 1 == packets_.size() ? push_flag : 0));
        out[1] = sequence_;
        out[2] = data_type_;
        out[3] = display_id;
        put_u32_be(out, 4, offset);
        put_u16_be(out, 8, static_cast<unsigned>(length));
        std::copy_n(channels.begin() + offset, length, out.begin() + ddp_header_size);
        offset += static_cast<std::uint32_t>(length);
    }
    return packets_;
}

} // namespace glowgrid
