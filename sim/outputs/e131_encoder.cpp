#include "outputs/e131_encoder.h"

#include <algorithm>
#include <cstring>

namespace glowgrid {
namespace {

constexpr std::array<std::uint8_t, 12> acn_packet_identifier = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t vector_root_e131_data = 0x00000004;
constexpr std::uint32_t vector_root_e131_extended = 0x00000008;
constexpr std::uint32_t vector_e131_data_packet = 0x00000002;
constexpr std::uint32_t vector_e131_extended_synchronization = 0x00000001;
constexpr std::uint8_t vector_dmp_set_property = 0x02;
constexpr std::uint8_t stream_terminated = 0x40;

// A PDU's flags and length field: the high nibble 0x7, the low 12 bits the length from
// this field to the end of the packet.
void put_flags_and_length(std::span<std::uint8_t> out, std::size_t at) {
    put_u16_be(out, at, 0x7000u | static_cast<unsigned>(out.size() - at));
}

// The root layer every packet starts with: the ACN preamble, the packet's vector, the CID.
void put_root_layer(std::span<std::uint8_t> out, std::uint32_t vector, const e131_source& source) {
    put_u16_be(out, 0, 0x0010); // preamble size
    put_u16_be(out, 2, 0x0000); // post-amble size
    std::copy(acn_packet_identifier.begin(), acn_packet_identifier.end(), out.begin() + 4);
    put_flags_and_length(out, 16);
    put_u32_be(out, 18, vector);
    std::copy(source.cid.begin(), source.cid.end(), out.begin() + 22);
}

} // namespace

e131_encoder::e131_encoder(const e131_source& source, int first_universe, int universe_size, int channel_count,
                           int sync_universe)
    : last_(static_cast<std::size_t>(channel_count), 0), universe_size_(universe_size) {
    for (int start = 0, universe = first_universe; start < channel_count; start += universe_size, ++universe) {
        const int slots = std::min(universe_size, channel_count - start);
        datagram packet;
        packet.universe = universe;
        packet.bytes.assign(e131_header_size + static_cast<std::size_t>(slots), 0);
        std::span<std::uint8_t> out(packet.bytes);
        put_root_layer(out, vector_root_e131_data, source);
        // Framing layer.
        put_flags_and_length(out, 38);
        put_u32_be(out, 40, vector_e131_data_packet);
        std::memcpy(out.data() + 44, source.name.data(), std::min<std::size_t>(source.name.size(), 63));
        out[108] = static_cast<std::uint8_t>(source.priority);
        put_u16_be(out, 109, static_cast<unsigned>(sync_universe)); // 0: shown at once
        put_u16_be(out, 113, static_cast<unsigned>(universe));
        // DMP layer.
        put_flags_and_length(out, 115);
        out[117] = vector_dmp_set_property;
        out[118] = 0xa1;            // address and data type
        put_u16_be(out, 119, 0);    // first property address
        put_u16_be(out, 121, 1);    // address increment
        put_u16_be(out, 123, static_cast<unsigned>(slots + 1)); // the start code and the slots
        out[125] = 0;               // start code: dimmer levels
        packets_.push_back(std::move(packet));
        sequences_.push_back(0);
    }
    data_packets_ = packets_.size();
    if (sync_universe == 0) return;
    datagram sync;
    sync.universe = sync_universe;
    sync.bytes.assign(e131_sync_size, 0);
    std::span<std::uint8_t> out(sync.bytes);
    put_root_layer(out, vector_root_e131_extended, source);
    put_flags_and_length(out, 38);
    put_u32_be(out, 40, vector_e131_extended_synchronization);
    put_u16_be(out, 45, static_cast<unsigned>(sync_universe)); // then two reserved bytes, 0
    packets_.push_back(std::move(sync));
}

std::span<const datagram> e131_encoder::fill(std::span<const std::uint8_t> channels, std::uint8_t options) {
    for (std::size_t i = 0; i < data_packets_; ++i) {
        std::span<std::uint8_t> out(packets_[i].bytes);
        const std::size_t start = i * static_cast<std::size_t>(universe_size_);
        ++sequences_[i];
        out[111] = sequences_[i];
        out[112] = options;
        std::copy_n(channels.begin() + start, out.size() - e131_header_size, out.begin() + e131_header_size);
    }
    return std::span<const datagram>(packets_).first(data_packets_);
}

std::span<const datagram> e131_encoder::encode(std::span<const std::uint8_t> channels) {
    std::copy(channels.begin(), channels.begin() + static_cast<std::ptrdiff_t>(last_.size()), last_.begin());
    fill(channels, 0);
    if (packets_.size() > data_packets_) packets_.back().bytes[44] = ++sync_sequence_;
    return packets_;
}

// Receivers act on a stream-terminated packet at once; no synchronisation follows.
std::span<const datagram> e131_encoder::encode_termination() { return fill(last_, stream_terminated); }

} // namespace glowgrid
