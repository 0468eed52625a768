// Art-Net ArtDmx packets: a frame's channel values split over consecutive port
// addresses (net, sub-net, universe as one 15-bit number), universe_size channels each,
// with an even data length and a sequence number 1..255 of each universe.
#pragma once

#include "outputs/datagram.h"

#include <cstdint>
#include <span>
#include <vector>

namespace glowgrid {

inline constexpr std::size_t artnet_header_size = 18;

class artnet_encoder {
public:
    // first_port_address: net · 256 + sub-net · 16 + universe.
    artnet_encoder(int first_port_address, int universe_size, int channel_count);

    // The packets of one frame, one per universe, valid until the next call.
    std::span<const datagram> encode(std::span<const std::uint8_t> channels);

private:
    std::vector<datagram> packets_;
    std::vector<std::uint8_t> sequences_;
    int universe_size_;
};

} // namespace glowgrid
