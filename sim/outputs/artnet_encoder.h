// Art-Net ArtDmx packets: a frame's channel values split over consecutive port
// addresses (net, sub-net, universe as one 15-bit number), universe_size channels each,
// with an even data length and a sequence number 1..255 of each universe. With sync, an
// ArtSync follows every frame: nodes in synchronous mode hold what the ArtDmx packets
// brought until it comes, so boards on several nodes change together.
#pragma once

#include "outputs/datagram.h"

#include <cstdint>
#include <span>
#include <vector>

namespace glowgrid {

inline constexpr std::size_t artnet_header_size = 18;
inline constexpr std::size_t artnet_sync_size = 14;

class artnet_encoder {
public:
    // first_port_address: net · 256 + sub-net · 16 + universe.
    artnet_encoder(int first_port_address, int universe_size, int channel_count, bool sync = false);

    // The packets of one frame, one per universe and then the ArtSync, valid until the
    // next call.
    std::span<const datagram> encode(std::span<const std::uint8_t> channels);

private:
    std::vector<datagram> packets_; // the ArtDmx packets, then the ArtSync if any
    std::size_t dmx_packets_ = 0;
    std::vector<std::uint8_t> sequences_;
    int universe_size_;
};

} // namespace glowgrid
