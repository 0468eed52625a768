// One UDP payload an encoder has filled, and the universe it carries (E1.31 multicast
// sends each universe to its own group).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glowgrid {

struct datagram {
    std::vector<std::uint8_t> bytes; // sized when the encoder is made; filled in place per frame
    int universe = 0;
};

// Big-endian fields, as all three protocols' headers are (Art-Net's opcode aside).
inline void put_u16_be(std::span<std::uint8_t> out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

inline void put_u32_be(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
    put_u16_be(out, at, value >> 16);
    put_u16_be(out, at + 2, value & 0xffffu);
}

} // namespace glowgrid
