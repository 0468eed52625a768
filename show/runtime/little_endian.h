// Numbers in the archive file and in the font blocks are unsigned 32-bit little-endian
// with no alignment; this is the one place that reads them.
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

} // namespace show
