// E1.31 (streaming ACN) data packets: a frame's channel values split over consecutive
// universes of universe_size slots, each packet with the source's CID and name, the
// priority and a sequence number of its own universe. With a synchronisation universe,
// every data packet names it and a frame ends with a synchronisation packet on it:
// receivers hold the frame's universes until that packet comes, so boards on several
// controllers change together.
#pragma once

#include "outputs/datagram.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glowgrid {

inline constexpr std::size_t e131_header_size = 126; // root, framing and DMP layers with the start code
inline constexpr std::size_t e131_sync_size = 49;    // a synchronisation packet: root and framing layers

struct e131_source {
    std::array<std::uint8_t, 16> cid{};
    std::string name;  // at most 63 bytes
    int priority = 100; // 0..200
};

class e131_encoder {
public:
    // sync_universe 0: no synchronisation.
    e131_encoder(const e131_source& source, int first_universe, int universe_size, int channel_count,
                 int sync_universe = 0);

    // The packets of one frame, one per universe and then the synchronisation packet
    // (its datagram's universe the sync universe), valid until the next call.
    std::span<const datagram> encode(std::span<const std::uint8_t> channels);

    // The same packets once more with the Stream_Terminated option, which tells
    // receivers to stop using this source at once; sent three times when an output ends.
    std::span<const datagram> encode_termination();

private:
    std::span<const datagram> fill(std::span<const std::uint8_t> channels, std::uint8_t options);

    std::vector<datagram> packets_;       // the data packets, then the synchronisation packet if any
    std::size_t data_packets_ = 0;
    std::vector<std::uint8_t> sequences_; // the last sequence number of each universe
    std::uint8_t sync_sequence_ = 0;      // the synchronisation packets' own
    std::vector<std::uint8_t> last_;      // the last frame's values, for the termination packets
    int universe_size_;
};

} // namespace glowgrid
