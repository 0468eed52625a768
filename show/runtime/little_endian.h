// Numbers in the archive file and in the font blocks are unsigned 32-bit little-endian
// with no alignment; this is the one place that reads them. The LZW decoder's bit reader
// and the image preparation's 8 x 8 tiles take 64 bits at a time the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

// The number in bytes[offset .. offset + 3]. The caller makes sure those bytes exist.
// Written out byte by byte through one pointer, which compilers turn into a single load.
constexpr std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint8_t* const p = bytes.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The number in bytes[offset .. offset + 7]. The caller makes sure those bytes exist.
constexpr std::uint64_t read_u64_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint8_t* const p = bytes.data() + offset;
    return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
           static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24 |
           static_cast<std::uint64_t>(p[4]) << 32 | static_cast<std::uint64_t>(p[5]) << 40 |
           static_cast<std::uint64_t>(p[6]) << 48 | static_cast<std::uint64_t>(p[7]) << 56;
}

// Stores `value` into bytes[offset .. offset + 7], least significant byte first.
constexpr void write_u64_le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value) {
    std::uint8_t* const p = bytes.data() + offset;
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
    p[4] = static_cast<std::uint8_t>(value >> 32);
    p[5] = static_cast<std::uint8_t>(value >> 40);
    p[6] = static_cast<std::uint8_t>(value >> 48);
    p[7] = static_cast<std::uint8_t>(value >> 56);
}

} // namespace show
