// font_sheet: renders both fonts for a person to look at.
//
//   font_sheet <output folder> [characters]
//
// Writes small_font_sheet.png and large_font_sheet.png (every glyph in glyph order,
// enlarged, its cell tinted over the glyph's width, guide rows for the cap line, the
// x-height, the baseline and the descenders), small_font_sample.png (lines of running
// text as LEDs) and large_font_sample.png (embossed capitals, one 24 x 24 panel each,
// placed as the name presentation places them). All drawing goes through the library's
// own glyph routines. With characters (UTF-8), it writes small_font_zoom.png and
// large_font_zoom.png instead: only those glyphs, much larger, for close work.
#include "picture.h"

#include "runtime/board.h"

#include "runtime/little_endian.h"
#include "text/cp1250.h"
#include "text/font_data.h"
#include "text/text.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

struct font_view {
    int number;
    std::span<const std::uint8_t> block;
    std::vector<int> guide_rows;
    int scale;
};

constexpr rgb background{16, 16, 24};
constexpr rgb cell{48, 48, 60};
constexpr rgb guide{40, 64, 96};
constexpr rgb ink{250, 250, 240};

// The two fonts as the sheets show them, `scale` pixels to a font pixel, with the
// rows of their cap line, x-height, baseline and descenders marked.
font_view small_font(int scale) { return {0, show::small_font_block, {3, 5, 10, 12}, scale}; }
font_view large_font(int scale) { return {1, show::large_font_block, {6, 7, 11, 23, 28}, scale}; }

std::uint32_t font_height(const font_view& f) {
    return show::read_u32_le(f.block, 256);
}

// Character codes in glyph order.
std::vector<std::uint8_t> glyph_codes(const font_view& f) {
    std::vector<std::uint8_t> codes(111, 0);
    for (int c = 0; c < 256; ++c)
        if (f.block[c] != 0xFF && f.block[c] < codes.size()) codes[f.block[c]] = static_cast<std::uint8_t>(c);
    return codes;
}

// The glyph's pixels, `glyph_width` x height, ink 1, paper 0.
std::vector<std::uint8_t> glyph_pixels(std::uint8_t code, std::uint32_t height) {
    show::text_target measure{nullptr, 0, 0, show::measure_only, 0, 1};
    show::pen_x = 0;
    show::pen_y = 0;
    show::draw_glyph(code, measure);
    std::vector<std::uint8_t> pixels(show::glyph_width * height, 0);
    show::text_target target{pixels.data(), show::glyph_width, height, 0, 0, 1};
    show::draw_glyph(code, target);
    return pixels;
}

// Windows-1250 codes of a UTF-8 string; characters the fonts lack are skipped.
std::vector<std::uint8_t> codes_of(const std::string& utf8) {
    static const struct {
        const char* utf8;
        std::uint8_t code;
    } letters[] = {
        {"á", 0xE1}, {"í", 0xED}, {"ű", 0xFB}, {"ő", 0xF5}, {"ü", 0xFC}, {"ö", 0xF6},
        {"ú", 0xFA}, {"ó", 0xF3}, {"é", 0xE9}, {"Á", 0xC1}, {"Í", 0xCD}, {"Ű", 0xDB},
        {"Ő", 0xD5}, {"Ü", 0xDC}, {"Ö", 0xD6}, {"Ú", 0xDA}, {"Ó", 0xD3}, {"É", 0xC9},
    };
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            codes.push_back(b);
            ++i;
            continue;
        }
        for (const auto& l : letters)
            if (utf8.compare(i, 2, l.utf8) == 0) codes.push_back(l.code);
        i += 2;
    }
    return codes;
}

// One cell per glyph, `columns` to a row; an empty selection means every glyph.
bool write_sheet(const font_view& f, const std::string& path, const std::vector<std::uint8_t>& selection,
                 int columns) {
    show::select_font(f.number);
    const int height = static_cast<int>(font_height(f));
    const int cell_w = (f.number == 0 ? 13 : 20) * f.scale;
    const int cell_h = (height + 2) * f.scale;
    const auto codes = selection.empty() ? glyph_codes(f) : selection;
    const int rows = static_cast<int>((codes.size() + columns - 1) / columns);
    picture image(columns * cell_w, rows * cell_h, background);
    for (std::size_t g = 0; g < codes.size(); ++g) {
        const auto pixels = glyph_pixels(codes[g], static_cast<std::uint32_t>(height));
        const int width = static_cast<int>(show::glyph_width);
        const int x0 = static_cast<int>(g % columns) * cell_w + f.scale;
        const int y0 = static_cast<int>(g / columns) * cell_h + f.scale;
        for (int r = 0; r < height; ++r) {
            bool is_guide = false;
            for (int gr : f.guide_rows) is_guide = is_guide || gr == r;
            for (int k = 0; k < width; ++k) {
                const bool set = pixels[std::size_t(r) * width + k] != 0;
                const rgb colour = set ? ink : is_guide ? guide : cell;
                image.fill(x0 + k * f.scale, y0 + r * f.scale, f.scale - 1, f.scale - 1, colour);
            }
        }
    }
    show::select_font(0);
    return image.save(path);
}

// Draws panels as LEDs: each level a dot of `scale` pixels with a dark gap.
void draw_leds(picture& image, int x0, int y0, std::span<const std::uint8_t> levels, int width, int scale) {
    const int height = static_cast<int>(levels.size()) / width;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.fill(x0 + c * scale, y0 + r * scale, scale - 1, scale - 1,
                       led_colour(levels[std::size_t(r) * width + c]));
}

bool write_small_sample(const std::string& path) {
    static constexpr const char* lines[] = {
        show::cp1250<"Árvíztűrő tükörfúrógép.">.data(),
        show::cp1250<"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP!">.data(),
        show::cp1250<"A fényesligeti 12.B osztály,">.data(),
        show::cp1250<"2022-2026: köszönjük!">.data(),
        show::cp1250<"Ő és Ű, ő és ű; Ö és Ü, ö és ü;">.data(),
        show::cp1250<"Ó Ú É Í Á, ó ú é í á. Kígyó, ősz">.data(),
        show::cp1250<"quick jumping foxy wizards:">.data(),
        show::cp1250<"0123456789 (50%) #1 $5 & @">.data(),
        show::cp1250<"Hajnal Gyöngyvér, Zsombékos Ildikó">.data(),
        show::cp1250<"www.fenyesliget.example">.data(),
        show::cp1250<"[a+b]={c-d}*e/f <g>h? 'i'">.data(),
        show::cp1250<"\"j\" ^k_l `m~n; o: p, q. WMVAX">.data(),
    };
    constexpr int scale = 5;
    constexpr int width = 170;
    constexpr int row_height = 16;
    picture image(width * scale + 2 * scale, int(std::size(lines)) * row_height * scale + 2 * scale,
                  background);
    int line_number = 0;
    for (const char* line : lines) {
        std::vector<std::uint8_t> surface(width * row_height, 0);
        show::text_target target{surface.data(), width, row_height, 0, show::leave_pixel, 63};
        show::pen_x = 1;
        show::pen_y = 1;
        show::print_text(line, target);
        draw_leds(image, scale, scale + line_number * row_height * scale, surface, width, scale);
        ++line_number;
    }
    return image.save(path);
}

bool write_large_sample(const std::string& path) {
    static constexpr auto& letters = show::cp1250<"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP BCDHJLMNQSWXY 12.B-">;
    constexpr int scale = 6;
    constexpr int per_row = 8;
    constexpr int panel_px = 24 * scale + 2 * scale;
    const int count = static_cast<int>(show::string_length(letters.data()));
    const int rows = (count + per_row - 1) / per_row;
    picture image(per_row * panel_px + 2 * scale, rows * panel_px + 2 * scale, background);
    show::select_font(1);
    for (int k = 0; k < count; ++k) {
        show::panel_frame frame{};
        show::text_target target{frame.data(), 24, 24, 0, show::leave_pixel, 48};
        show::pen_x = 3;
        show::pen_y = -4;
        show::draw_embossed_glyph(static_cast<std::uint8_t>(letters[std::size_t(k)]), target);
        draw_leds(image, 2 * scale + (k % per_row) * panel_px, 2 * scale + (k / per_row) * panel_px, frame,
                  24, scale);
    }
    show::select_font(0);
    return image.save(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: font_sheet <output folder> [characters]\n");
        return 2;
    }
    const std::string folder = argv[1];
    show::text_init();
    bool ok = true;
    if (argc == 3) {
        const auto selection = codes_of(argv[2]);
        ok = write_sheet(small_font(16), folder + "/small_font_zoom.png", selection, 8) &&
             write_sheet(large_font(8), folder + "/large_font_zoom.png", selection, 8);
    } else {
        ok = write_sheet(small_font(6), folder + "/small_font_sheet.png", {}, 16) &&
             write_sheet(large_font(5), folder + "/large_font_sheet.png", {}, 12) &&
             write_small_sample(folder + "/small_font_sample.png") &&
             write_large_sample(folder + "/large_font_sample.png");
    }
    show::text_shutdown();
    return ok ? 0 : 1;
}
