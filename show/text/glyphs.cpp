// Glyph indexes and glyph drawing. The font blocks are compiled in and checked by the
// tests, so they are trusted; the index walk still stops at the end of a block, and a
// font without an index (before text_init, after text_shutdown, or when the heap was
// exhausted) simply has no glyphs.
#include "runtime/little_endian.h"
#include "runtime/platform.h"
#include "text/font_data.h"
#include "text/text.h"

#include <array>
#include <span>

namespace show {

constinit std::int32_t pen_x = 0;
constinit std::int32_t pen_y = 0;
constinit std::uint32_t glyph_width = 0;

namespace {

constexpr std::size_t codes = 256;
constexpr std::size_t records_offset = 260; // after the character map and the height
constexpr std::uint8_t no_glyph = 0xFF;

struct glyph {
    const std::uint8_t* bitmap; // nullptr: the code has no glyph
    std::uint32_t width;        // columns, spacing included
};

struct font {
    glyph* index;         // `codes` entries on the heap, or nullptr
    std::uint32_t height; // rows of every glyph
};

// Both fonts' indexes, built by text_init and released by text_shutdown.
constinit std::array<font, 2> fonts{};

// The font draw_glyph uses: 0 or 1, set by select_font.
constinit int current = 0;

std::span<const std::uint8_t> font_block(int number) {
    if (number == 0) return small_font_block;
    return large_font_block;
}

// Binds every glyph record of the block to its code. Returns the index, or nullptr when
// the heap is exhausted.
glyph* build_index(std::span<const std::uint8_t> block, std::uint32_t height) {
    auto* index = static_cast<glyph*>(heap_allocate(codes * sizeof(glyph)));
    if (index == nullptr) return nullptr;
    for (std::size_t c = 0; c < codes; ++c) index[c] = {nullptr, 0};

    // Each glyph number occurs once in the map; invert it to find a record's code.
    std::array<std::int16_t, codes> code_of{};
    code_of.fill(-1);
    for (std::size_t c = 0; c < codes; ++c)
        if (block[c] != no_glyph) code_of[block[c]] = static_cast<std::int16_t>(c);

    std::size_t offset = records_offset;
    for (std::size_t g = 0; g < codes && offset + 4 <= block.size(); ++g) {
        const std::uint32_t width = read_u32_le(block, offset);
        const std::size_t bitmap_bytes = std::size_t{width} * height / 8 + 1;
        if (offset + 4 + bitmap_bytes > block.size()) break;
        if (code_of[g] >= 0) index[code_of[g]] = {block.data() + offset + 4, width};
        offset += 4 + bitmap_bytes;
    }
    return index;
}

void release_index(font& f) {
    heap_release(f.index);
    f.index = nullptr;
}

// Bit `bit` of a bitmap, most significant bit of each byte first.
bool ink_at(const std::uint8_t* bitmap, std::uint32_t bit) {
    return (bitmap[bit / 8] >> (7 - bit % 8)) & 1u;
}

} // namespace

void text_init() {
    for (int f = 0; f < 2; ++f) {
        release_index(fonts[f]);
        const auto block = font_block(f);
        fonts[f].height = read_u32_le(block, codes);
        fonts[f].index = build_index(block, fonts[f].height);
    }
    current = 0;
}

void text_shutdown() {
    for (font& f : fonts) release_index(f);
}

void select_font(int font) {
    current = font == 1 ? 1 : 0;
}

void draw_glyph(std::uint8_t code, text_target& target) {
    const font& f = fonts[current];
    if (f.index == nullptr) return;
    const glyph& g = f.index[code];
    if (g.bitmap == nullptr) return;
    glyph_width = g.width;
    if (target.flags & measure_only) return;

    // A glyph is at most 24 columns wide, so one this far out cannot touch the target.
    const std::int64_t left = pen_x;
    const std::int64_t top = pen_y;
    const std::int64_t width = target.width;
    const std::int64_t height = target.height;
    if (left < -24 || left > width) return;

    for (std::uint32_t r = 0; r < f.height; ++r) {
        const std::int64_t y = top + r;
        if (y < 0 || y >= height) continue;
        for (std::uint32_t k = 0; k < g.width; ++k) {
            const std::int64_t x = left + k;
            if (x < 0 || x >= width) continue;
            const std::uint8_t level = ink_at(g.bitmap, r * g.width + k) ? target.ink : target.paper;
            if (level != leave_pixel) target.buffer[y * width + x] = level;
        }
    }
}

void draw_embossed_glyph(std::uint8_t code, text_target& target) {
    // Bright rim up and left, dim rim down and right, then the face over both.
    pen_x -= 1;
    pen_y -= 1;
    target.ink = 63;
    draw_glyph(code, target);
    pen_x += 2;
    pen_y += 2;
    target.ink = 24;
    draw_glyph(code, target);
    pen_x -= 1;
    pen_y -= 1;
    target.ink = 48;
    draw_glyph(code, target);
}

std::uint32_t string_length(const char* text) {
    std::uint32_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

} // namespace show
