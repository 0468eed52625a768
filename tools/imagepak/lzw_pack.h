// The archive's LZW writer: plain LZW over bytes, codes 9 bits wide at first and one bit
// wider whenever the dictionary outgrows them (code k is max(9, bit length of 255 + k)
// bits), least significant bit first, no clear or end code, strings capped at 255 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace imagepak {

// The packed stream for `data`, padded with zero bits to a whole byte; empty for no data.
std::vector<std::uint8_t> lzw_pack(std::span<const std::uint8_t> data);

} // namespace imagepak
