// The three protocols' packets checked byte by byte against their published layouts.
#include "outputs/artnet_encoder.h"
#include "outputs/ddp_encoder.h"
#include "outputs/e131_encoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace glowgrid {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes head(const datagram& d, std::size_t n) { return bytes(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(n)); }

bytes counting(std::size_t n) {
    bytes values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<std::uint8_t>(i * 7);
    return values;
}

// DDP header: flags (version 1 in bits 7-6, push in bit 0), sequence 1..15 in the low
// nibble, data type (RGB 8-bit 0x0b, grey 8-bit 0x23), destination 1 (the display),
// 32-bit data offset and 16-bit data length, both most significant byte first.
TEST(ddp_encoder, splits_a_frame_at_1440_bytes_with_offsets_sequence_and_push_on_the_last) {
    ddp_encoder coder(576 * 3, 3);
    const bytes values = counting(576 * 3);
    auto packets = coder.encode(values);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].bytes.size(), 1450u);
    ASSERT_EQ(packets[1].bytes.size(), 298u);
    EXPECT_EQ(head(packets[0], 10), (bytes{0x40, 0x01, 0x0b, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xa0}));
    EXPECT_EQ(head(packets[1], 10), (bytes{0x41, 0x02, 0x0b, 0x01, 0x00, 0x00, 0x05, 0xa0, 0x01, 0x20}));
    EXPECT_EQ(bytes(packets[0].bytes.begin() + 10, packets[0].bytes.end()), bytes(values.begin(), values.begin() + 1440));
    EXPECT_EQ(bytes(packets[1].bytes.begin() + 10, packets[1].bytes.end()), bytes(values.begin() + 1440, values.end()));
    // The sequence runs 1..15 and starts again at 1, never 0 ("not used").
    for (int frame = 1; frame < 7; ++frame) packets = coder.encode(values);
    EXPECT_EQ(packets[0].bytes[1], 13);
    EXPECT_EQ(packets[1].bytes[1], 14);
    packets = coder.encode(values);
    EXPECT_EQ(packets[0].bytes[1], 15);
    EXPECT_EQ(packets[1].bytes[1], 1);
}

// One fixed packet of a grey board, complete.
TEST(ddp_encoder, a_single_channel_frame_is_one_pushed_packet) {
    ddp_encoder coder(576, 1);
    bytes values(576, 0);
    values[0] = 0xff;
    values[575] = 0x11;
    const auto packets = coder.encode(values);
    ASSERT_EQ(packets.size(), 1u);
    bytes expected = {0x41, 0x01, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40};
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(packets[0].bytes, expected);
}

constexpr std::array<std::uint8_t, 16> test_cid = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                                   0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// The E1.31 data packet: root layer (preamble 0x0010, post-amble 0, "ASC-E1.17",
// flags and length, vector 4, CID), framing layer (flags and length, vector 2, 64-byte
// source name, priority, sync address, sequence, options, universe), DMP layer (flags
// and length, vector 2, 0xa1, first address 0, increment 1, count, start code 0).
TEST(e131_encoder, a_full_universe_packet_has_the_standard_layout) {
    e131_source source{test_cid, "glowgrid", 100};
    e131_encoder coder(source, 1, 512, 576);
    const bytes values = counting(576);
    const auto packets = coder.encode(values);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].bytes.size(), 638u);
    bytes expected = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0x00, 0x00, 0x00,
                      0x72, 0x6e, 0x00, 0x00, 0x00, 0x04};
    expected.insert(expected.end(), test_cid.begin(), test_cid.end());
    const bytes framing = {0x72, 0x58, 0x00, 0x00, 0x00, 0x02};
    expected.insert(expected.end(), framing.begin(), framing.end());
    bytes name(64, 0);
    std::copy_n("glowgrid", 8, name.begin());
    expected.insert(expected.end(), name.begin(), name.end());
    const bytes rest = {100, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x72, 0x0b, 0x02, 0xa1,
                        0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00};
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(expected.size(), e131_header_size);
    expected.insert(expected.end(), values.begin(), values.begin() + 512);
    EXPECT_EQ(packets[0].bytes, expected);

    // The rest of the frame in universe 2: 64 slots, the lengths shrink to match.
    const datagram& second = packets[1];
    ASSERT_EQ(second.bytes.size(), 126u + 64u);
    EXPECT_EQ(second.universe, 2);
    EXPECT_EQ(head(second, 18), (bytes{0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0,
                                      0x70, 0xae}));
    EXPECT_EQ(second.bytes[38], 0x70);
    EXPECT_EQ(second.bytes[39], 0x98);
    EXPECT_EQ(second.bytes[113], 0x00);
    EXPECT_EQ(second.bytes[114], 0x02);
    EXPECT_EQ(second.bytes[115], 0x70);
    EXPECT_EQ(second.bytes[116], 0x4b);
    EXPECT_EQ(second.bytes[123], 0x00);
    EXPECT_EQ(second.bytes[124], 65);
    EXPECT_EQ(bytes(second.bytes.begin() + 126, second.bytes.end()), bytes(values.begin() + 512, values.end()));
}

TEST(e131_encoder, each_universe_counts_its_own_sequence_and_the_goodbye_sets_stream_terminated) {
    e131_source source{test_cid, "a name that is exactly sixty-three bytes long, no more, no less", 200};
    ASSERT_EQ(source.name.size(), 63u);
    e131_encoder coder(source, 63998, 510, 576 * 3 - 1000);
    const bytes values = counting(576 * 3 - 1000);
    std::span<const datagram> packets;
    for (int frame = 0; frame < 256; ++frame) packets = coder.encode(values);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes[111], 0);   // 256 frames: the 8-bit sequence wrapped
    EXPECT_EQ(packets[1].bytes[111], 0);
    EXPECT_EQ(packets[0].bytes[108], 200); // priority
    EXPECT_EQ(packets[0].bytes[44 + 62], 's');
    EXPECT_EQ(packets[0].bytes[44 + 63], 0); // the name stays null-terminated
    EXPECT_EQ(packets[1].bytes[113], 0xf9);  // universe 63999
    EXPECT_EQ(packets[1].bytes[114], 0xff);
    EXPECT_EQ(packets[0].bytes[112], 0x00);
    const auto goodbye = coder.encode_termination();
    EXPECT_EQ(goodbye[0].bytes[112], 0x40);
    EXPECT_EQ(goodbye[0].bytes[111], 1);
    EXPECT_EQ(bytes(goodbye[1].bytes.begin() + 126, goodbye[1].bytes.end()),
              bytes(values.begin() + 510, values.end())); // the last frame's values
}

// ArtDmx: "Art-Net\0", opcode 0x5000 low byte first, protocol version 14, sequence,
// physical port, SubUni (sub-net · 16 + universe), Net, length (even, 2..512) high
// byte first, then the data.
// With synchronisation: every data packet's octets 109-110 name the sync universe, and
// the frame ends with the 49-octet synchronisation packet (root vector 8, framing vector
// 1, its own sequence at 44, the universe at 45, two reserved zero octets).
TEST(e131_encoder, a_synchronised_frame_ends_with_its_sync_packet) {
    e131_source source;
    source.cid = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    source.name = "hall";
    e131_encoder coder(source, 1, 510, 576 * 3, 7);
    const bytes values = counting(576 * 3);
    for (std::uint8_t frame = 1; frame <= 2; ++frame) {
        const auto packets = coder.encode(values);
        ASSERT_EQ(packets.size(), 5u);
        for (std::size_t u = 0; u < 4; ++u) EXPECT_EQ((bytes{packets[u].bytes[109], packets[u].bytes[110]}), (bytes{0, 7}));
        const datagram& sync = packets[4];
        EXPECT_EQ(sync.universe, 7);
        EXPECT_EQ(sync.bytes,
                  (bytes{0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0, 0x70, 0x21,
                         0x00, 0x00, 0x00, 0x08, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 0x70, 0x0b,
                         0x00, 0x00, 0x00, 0x01, frame, 0x00, 0x07, 0x00, 0x00}));
    }
    // The goodbye is the data packets alone.
    EXPECT_EQ(coder.encode_termination().size(), 4u);
}

TEST(artnet_encoder, a_synchronised_frame_ends_with_an_artsync) {
    artnet_encoder coder(0, 510, 576 * 3, true);
    const auto packets = coder.encode(counting(576 * 3));
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[4].bytes, (bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0x00, 14, 0x00, 0x00}));
}

TEST(artnet_encoder, dmx_packets_carry_the_port_address_a_sequence_and_an_even_length) {
    const int first = (1 << 8) | (2 << 4) | 3;
    artnet_encoder coder(first, 511, 576);
    const bytes values = counting(576);
    const auto packets = coder.encode(values);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].bytes.size(), 18u + 512u);
    EXPECT_EQ(head(packets[0], 18),
              (bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0x00, 0x00, 0x50, 0x00, 0x0e, 0x01, 0x00, 0x23, 0x01, 0x02, 0x00}));
    EXPECT_EQ(bytes(packets[0].bytes.begin() + 18, packets[0].bytes.begin() + 18 + 511),
              bytes(values.begin(), values.begin() + 511));
    EXPECT_EQ(packets[0].bytes.back(), 0); // the padding of an odd count
    ASSERT_EQ(packets[1].bytes.size(), 18u + 66u);
    EXPECT_EQ(head(packets[1], 18),
              (bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0x00, 0x00, 0x50, 0x00, 0x0e, 0x01, 0x00, 0x24, 0x01, 0x00, 0x42}));
    // The sequence runs 1..255 and skips 0, which would mean "no sequence".
    std::span<const datagram> later;
    for (int frame = 1; frame < 256; ++frame) later = coder.encode(values);
    EXPECT_EQ(later[0].bytes[12], 1);
    EXPECT_EQ(coder.encode(values)[0].bytes[12], 2);
}

TEST(artnet_encoder, a_frame_runs_on_across_sub_nets_and_nets) {
    artnet_encoder coder((0 << 8) | (15 << 4) | 15, 510, 576 * 3);
    const auto packets = coder.encode(counting(576 * 3));
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].bytes[14], 0xff);
    EXPECT_EQ(packets[0].bytes[15], 0x00);
    EXPECT_EQ(packets[1].bytes[14], 0x00);
    EXPECT_EQ(packets[1].bytes[15], 0x01);
    EXPECT_EQ(packets[3].bytes.size(), 18u + 198u);
}

} // namespace
} // namespace glowgrid
