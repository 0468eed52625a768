// An 8-bit RGB picture in memory, rows top to bottom: what the files, the screenshots
// and the read-back of a drawn frame are exchanged as.
#pragma once

#include <cstdint>
#include <vector>

namespace glowgrid {

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width · height · 3 bytes: red, green, blue

    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

} // namespace glowgrid
