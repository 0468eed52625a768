/*
 * Turns a frame of channel values into Art-Net packets that are built once and then reused. The
 * constructor lays out one ArtDmx packet per universe, header included, and puts the optional
 * ArtSync behind them; encode() then rewrites only the sequence byte and the channel values in
 * place. Both step through the channels by universe_size, so a frame must have the channel_count
 * values the packets were sized for.
 */
#include "outputs/artnet_encoder.h"

#include <algorithm>
#include <array>

namespace glowgrid {
namespace {

constexpr std::array<std::uint8_t, 8> artnet_id = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr unsigned op_dmx = 0x5000;    // sent low byte first, unlike every other field
constexpr unsigned op_sync = 0x5200;
constexpr unsigned protocol_version = 14;

} // namespace

artnet_encoder::artnet_encoder(int first_port_address, int universe_size, int channel_count, bool sync)
    : universe_size_(universe_size) {
    // For example, 1023 channels in universes of 510 give packets of 510, 510 and 3 channels at
    // three consecutive addresses, the last with a length of 4.
    for (int start = 0, address = first_port_address; start < channel_count; start += universe_size, ++address) {
        const int slots = std::min(universe_size, channel_count - start);
        // The length must be even: an odd count is padded with one 0 channel.
        const int length = slots + slots % 2;
        datagram packet;
        packet.universe = address;
        packet.bytes.assign(artnet_header_size + static_cast<std::size_t>(length), 0);
        std::span<std::uint8_t> out(packet.bytes);
        std::copy(artnet_id.begin(), artnet_id.end(), out.begin());
        out[8] = static_cast<std::uint8_t>(op_dmx & 0xff);
        out[9] = static_cast<std::uint8_t>(op_dmx >> 8);
        put_u16_be(out, 10, protocol_version);
        out[13] = 0;                                          // physical input port
        out[14] = static_cast<std::uint8_t>(address & 0xff);  // sub-net and universe
        out[15] = static_cast<std::uint8_t>(address >> 8);    // net
        put_u16_be(out, 16, static_cast<unsigned>(length));
        packets_.push_back(std::move(packet));
        sequences_.push_back(0);
    }
    // Counted before the ArtSync joins the list, so encode() never writes a sequence number or
    // channels into it.
    dmx_packets_ = packets_.size();
    if (!sync) return;
    datagram artsync;
    artsync.bytes.assign(artnet_sync_size, 0); // the two Aux bytes stay 0
    std::span<std::uint8_t> out(artsync.bytes);
    std::copy(artnet_id.begin(), artnet_id.end(), out.begin());
    out[8] = static_cast<std::uint8_t>(op_sync & 0xff);
    out[9] = static_cast<std::uint8_t>(op_sync >> 8);
    put_u16_be(out, 10, protocol_version);
    packets_.push_back(std::move(artsync));
}

std::span<const datagram> artnet_encoder::encode(std::span<const std::uint8_t> channels) {
    for (std::size_t i = 0; i < dmx_packets_; ++i) {
        std::span<std::uint8_t> out(packets_[i].bytes);
        const std::size_t start = i * static_cast<std::size_t>(universe_size_);
        // Leaves out the padding channel of an odd universe, which keeps the 0 the constructor
        // gave it.
        const std::size_t slots = std::min(static_cast<std::size_t>(universe_size_), channels.size() - start);
        // 0 means "no sequence"; the numbers run 1..255.
        sequences_[i] = static_cast<std::uint8_t>(sequences_[i] % 255 + 1);
        out[12] = sequences_[i];
        std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(start), slots, out.begin() + artnet_header_size);
    }
    return packets_;
}

} // namespace glowgrid
