// DDP: a frame's channel values as packets of a 10-byte header and up to 1440 bytes of
// data, each with its byte offset into the frame, a sequence number 1..15 and, on the
// last packet, the push flag that tells the display to show what it has received.
#pragma once

#include "outputs/datagram.h"

#include <cstdint>
#include <span>
#include <vector>

namespace glowgrid {

inline constexpr std::size_t ddp_header_size = 10;
inline constexpr std::size_t ddp_most_data = 1440; // 480 RGB pixels, whole pixels in every packet

class ddp_encoder {
public:
    // channel_count bytes per frame; channels_per_led 1 (grey) or 3 (RGB) for the data type.
    ddp_encoder(int channel_count, int channels_per_led);

    // The packets of one frame, valid until the next call.
    std::span<const datagram> encode(std::span<const std::uint8_t> channels);

private:
    std::vector<datagram> packets_;
    std::uint8_t data_type_;
    std::uint8_t sequence_ = 0; // of the last packet sent, 1..15 (0 before the first)
};

} // namespace glowgrid
