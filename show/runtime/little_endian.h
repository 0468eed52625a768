// Numbers in the archive file and in the font blocks are unsigned 32-bit little-endian
// with no alignment; this is the one place that reads them. The LZW decoder's bit reader
// takes 64 bits at a time the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

// The number in bytes[offset .. offset + 3]. The caller makes sure those bytes exist.
constexpr std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The number in bytes[offset .. offset + 7]. The caller makes sure those bytes exist.
constexpr std::uint64_t read_u64_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint64_t>(read_u32_le(bytes, offset)) |
           static_cast<std::uint64_t>(read_u32_le(bytes, offset + 4)) << 32;
}

} // namespace show
