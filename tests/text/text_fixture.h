// Shared by the text tests: the engine initialised around each test, and a glyph's
// pixels drawn at the origin for comparison.
#pragma once

#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace show::testing {

class text_engine : public ::testing::Test {
  protected:
    void SetUp() override {
        text_init();
        pen_x = 0;
        pen_y = 0;
    }
    void TearDown() override {
        select_font(0);
        text_shutdown();
    }
};

// A glyph of the current font drawn alone: 1 for ink, 0 for paper.
struct glyph_image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool ink(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return pixels[std::size_t(y) * width + std::size_t(x)] != 0;
    }
};

inline glyph_image draw_alone(std::uint8_t code, std::uint32_t font_height) {
    const std::int32_t saved_x = pen_x, saved_y = pen_y;
    text_target measure{nullptr, 0, 0, measure_only, 0, 0};
    draw_glyph(code, measure);
    glyph_image g{glyph_width, font_height, std::vector<std::uint8_t>(glyph_width * font_height, 0)};
    text_target target{g.pixels.data(), g.width, g.height, 0, 0, 1};
    pen_x = 0;
    pen_y = 0;
    draw_glyph(code, target);
    pen_x = saved_x;
    pen_y = saved_y;
    return g;
}

} // namespace show::testing
