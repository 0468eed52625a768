// font_sheet: renders both fonts for a person to look at. It writes small_font_sheet.png and large_font_sheet.png (every glyph in glyph order,
// enlarged, its cell tinted over the glyph's width, guide rows for the cap line, the
// x-height, the baseline and the descenders; the rows that never reach the panel shaded
// and their ink dimmed, as the large font's rows 0-3 and 28-32 are outside the 24 rows
// the name presentation shows), small_font_sample.png (lines of running text as LEDs)
// and large_font_sample.png (embossed capitals, one 24 x 24 panel each, placed as the
// name presentation places them). All drawing goes through the library's
// own glyph routines. With characters (UTF-8), it writes small_font_zoom.png and
// large_font_zoom.png instead: only those glyphs, much larger, for close work; a
// character a font has no glyph for is named on standard error.
#include "host_io/command_line.h"
#include "host_io/output_file.h"
#include "host_io/picture_colour.h"
#include "host_io/png_file.h"

#include "runtime/board.h"

#include "runtime/little_endian.h"
#include "text/cp1250.h"
#include "text/font_data.h"
#include "text/text.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace {

using rgb = glowgrid::picture_rgb;

// A picture being drawn: filled rectangles on a background, written as PNG.
struct picture {
    glowgrid::rgb_image image;

    picture(int w, int h, rgb background) {
        image.width = w;
        image.height = h;
        image.pixels.resize(std::size_t(w) * h * 3);
        fill(0, 0, w, h, background);
    }

    // Fills a rectangle; parts outside the picture are dropped.
    void fill(int x, int y, int w, int h, rgb colour) {
        for (int row = y < 0 ? 0 : y; row < y + h && row < image.height; ++row)
            for (int col = x < 0 ? 0 : x; col < x + w && col < image.width; ++col) {
                std::uint8_t* p = &image.pixels[(std::size_t(row) * image.width + col) * 3];
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
            }
    }

    // Writes the picture; false (and says why on standard error) if it cannot.
    bool save(const std::string& path) const {
        std::string why;
        if (glowgrid::write_png(path, image, why)) return true;
        std::fprintf(stderr, "font_sheet: %s\n", why.c_str());
        return false;
    }
};

struct font_view {
    int number;
    std::span<const std::uint8_t> block;
    std::vector<int> guide_rows;
    int scale;
    int first_panel_row; // the glyph rows that reach the panel where the show draws the font
    int last_panel_row;
};

constexpr rgb background{16, 16, 24};
constexpr rgb cell{48, 48, 60};
constexpr rgb guide{40, 64, 96};
constexpr rgb ink{250, 250, 240};
constexpr rgb off_panel_cell{24, 24, 30};
constexpr rgb off_panel_ink{110, 96, 90};

// The two fonts as the sheets show them, `scale` pixels to a font pixel, with the
// rows of their cap line, x-height, baseline and descenders marked. The scroller prints
// the small font at row 4 of its 24 rows, so all 14 rows show; the name presentation
// draws the large font with the pen at row -4, so only its rows 4 to 27 do (an accent on
// a capital shows in its rows 4 and 5 alone).
font_view small_font(int scale) {
    return {0, show::small_font_block, {3, 5, 10, 12}, scale, 0, 13};
}
font_view large_font(int scale) {
    return {1, show::large_font_block, {6, 7, 11, 23, 28}, scale, 4, 27};
}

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

// A character asked for, as the person typed it, and its code in the fonts (0 when it
// has none: not one of the 18 accented letters or printable ASCII, or not UTF-8).
struct asked_character {
    std::string text;
    char32_t unicode;
    std::uint8_t code;
};

// The characters of a UTF-8 string, each with its Windows-1250 code where there is one.
std::vector<asked_character> characters_of(const std::string& utf8) {
    static const struct {
        char32_t unicode;
        std::uint8_t code;
    } letters[] = {
        {U'á', 0xE1}, {U'í', 0xED}, {U'ű', 0xFB}, {U'ő', 0xF5}, {U'ü', 0xFC}, {U'ö', 0xF6},
        {U'ú', 0xFA}, {U'ó', 0xF3}, {U'é', 0xE9}, {U'Á', 0xC1}, {U'Í', 0xCD}, {U'Ű', 0xDB},
        {U'Ő', 0xD5}, {U'Ü', 0xDC}, {U'Ö', 0xD6}, {U'Ú', 0xDA}, {U'Ó', 0xD3}, {U'É', 0xC9},
    };
    std::vector<asked_character> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length > 0 && i + length <= utf8.size();
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back({"", static_cast<char32_t>(b), 0}); // a byte that is not UTF-8
            ++i;
            continue;
        }
        std::uint8_t code = 0;
        if (c >= 0x20 && c <= 0x7E) code = static_cast<std::uint8_t>(c);
        for (const auto& l : letters)
            if (l.unicode == c) code = l.code;
        out.push_back({utf8.substr(i, length), c, code});
        i += length;
    }
    return out;
}

// How a character is named in a message: 'ő' (U+0151), or the byte for one that is not UTF-8.
std::string name_of(const asked_character& c) {
    char number[32];
    if (c.text.empty()) {
        std::snprintf(number, sizeof number, "byte 0x%02X (not UTF-8)", static_cast<unsigned>(c.unicode));
        return number;
    }
    std::snprintf(number, sizeof number, " (U+%04X)", static_cast<unsigned>(c.unicode));
    const bool printable = c.unicode >= 0x20 && c.unicode != 0x7F && (c.unicode < 0x80 || c.unicode >= 0xA0);
    return (printable ? "'" + c.text + "'" : std::string("a control character")) + number;
}

// The font's codes for the characters asked for; the ones it has no glyph for are named
// on standard error. False when there were any.
bool codes_in_font(const std::vector<asked_character>& asked, std::span<const std::uint8_t> block, const char* font,
                   std::vector<std::uint8_t>& codes) {
    std::string missing;
    for (const asked_character& c : asked) {
        if (c.code != 0 && block[c.code] != 0xFF) {
            codes.push_back(c.code);
            continue;
        }
        missing += (missing.empty() ? "" : ", ") + name_of(c);
    }
    if (!missing.empty()) std::fprintf(stderr, "font_sheet: the %s font has no glyph for %s\n", font, missing.c_str());
    return missing.empty();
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
            const bool on_panel = r >= f.first_panel_row && r <= f.last_panel_row;
            for (int k = 0; k < width; ++k) {
                const bool set = pixels[std::size_t(r) * width + k] != 0;
                const rgb paper = is_guide ? guide : cell;
                const rgb colour = on_panel ? (set ? ink : paper) : (set ? off_panel_ink : off_panel_cell);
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
                       glowgrid::picture_colour_of(levels[std::size_t(r) * width + c]));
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
        show::cp1250<"Illés Ildikó, Zsombékos Lili">.data(),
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
    std::signal(SIGPIPE, SIG_IGN);
    std::string folder;
    std::string characters;
    CLI::App app{"Draws both fonts for a person to look at: glyph sheets and samples, or with CHARACTERS only those "
                 "glyphs, much larger.",
                 "font_sheet"};
    app.add_option("FOLDER", folder, "Where the pictures go; created when missing")->required();
    app.add_option("CHARACTERS", characters, "Characters to draw large (UTF-8)");
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "font_sheet: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return glowgrid::write_failed_status;
    }
    show::text_init();
    bool written = true;
    bool all_drawn = true;
    if (app.count("CHARACTERS") > 0) {
        const auto asked = characters_of(characters);
        std::vector<std::uint8_t> small_codes;
        std::vector<std::uint8_t> large_codes;
        all_drawn = codes_in_font(asked, show::small_font_block, "small", small_codes);
        all_drawn = codes_in_font(asked, show::large_font_block, "large", large_codes) && all_drawn;
        // A font with none of the characters gets no picture (an empty selection would
        // draw every glyph).
        if (!small_codes.empty()) written = write_sheet(small_font(16), folder + "/small_font_zoom.png", small_codes, 8);
        if (!large_codes.empty())
            written = write_sheet(large_font(8), folder + "/large_font_zoom.png", large_codes, 8) && written;
    } else {
        written = write_sheet(small_font(6), folder + "/small_font_sheet.png", {}, 16) &&
                  write_sheet(large_font(5), folder + "/large_font_sheet.png", {}, 12) &&
                  write_small_sample(folder + "/small_font_sample.png") &&
                  write_large_sample(folder + "/large_font_sample.png");
    }
    show::text_shutdown();
    if (!written) return glowgrid::write_failed_status;
    return all_drawn ? 0 : 1;
}
