// Numbers in the archive file and in the font blocks are unsigned 32-bit little-endian
// with no alignment; this is the one place that reads them. The LZW decoder's bit reader
// takes 64 bits at a time the same way.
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

} // namespace show
