// font_compile: turns a font's text art into the C++ source of its binary font block.
//
//   font_compile <font.txt> <variable name> <size constant> <output.cpp>
//
// The text art (see show/text/fonts/) holds a `height H` line and then the glyphs in
// glyph-number order, each a header line with the glyph's character in single quotes
// and its width, followed by H rows of exactly that many pixels: '#' ink, '.' paper.
// Lines starting with ';' and blank lines are ignored. Characters are UTF-8 and must be
// printable ASCII or one of the 18 Hungarian accented letters.
//
// The block written: a 256-byte character map (glyph number per Windows-1250 code, 0xFF
// for none), the height as 32-bit little-endian, then per glyph its width (32-bit LE) and
// floor(width * height / 8) + 1 bitmap bytes, rows top to bottom, most significant bit
// first, rows not padded. Any malformed input is reported with its line and fails the
// build.
#include "whole_number.h"

#include "host_io/command_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct glyph {
    int line;
    std::uint8_t code;
    std::uint32_t width;
    std::vector<std::string> rows;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    std::exit(1);
}

// The Windows-1250 code of one UTF-8 character, or -1 if the fonts cannot carry it.
int cp1250_code(const std::string& utf8) {
    if (utf8.size() == 1) {
        const auto c = static_cast<unsigned char>(utf8[0]);
        return c >= 0x20 && c <= 0x7E ? c : -1;
    }
    static const struct {
        const char* utf8;
        int code;
    } letters[] = {
        {"á", 0xE1}, {"í", 0xED}, {"ű", 0xFB}, {"ő", 0xF5}, {"ü", 0xFC}, {"ö", 0xF6},
        {"ú", 0xFA}, {"ó", 0xF3}, {"é", 0xE9}, {"Á", 0xC1}, {"Í", 0xCD}, {"Ű", 0xDB},
        {"Ő", 0xD5}, {"Ü", 0xDC}, {"Ö", 0xD6}, {"Ú", 0xDA}, {"Ó", 0xD3}, {"É", 0xC9},
    };
    for (const auto& l : letters)
        if (utf8 == l.utf8) return l.code;
    return -1;
}

// Parses "'c' width"; returns false if the line is not a glyph header.
bool parse_header(const std::string& text, std::string& character, std::uint32_t& width) {
    if (text.size() < 4 || text[0] != '\'') return false;
    const auto close = text.find("' ", 2);
    if (close == std::string::npos) return false;
    character = text.substr(1, close - 1);
    std::istringstream rest(text.substr(close + 2));
    long w = 0;
    if (!(rest >> w) || w <= 0 || w > 64) return false;
    std::string extra;
    if (rest >> extra) return false;
    width = static_cast<std::uint32_t>(w);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    std::string variable;
    std::string size_constant;
    std::string output;
    CLI::App app{"Turns a font's text art into the C++ source of its binary block (a build step).", "font_compile"};
    app.add_option("FONT_TXT", path, "The font's text art")->required();
    app.add_option("VARIABLE", variable, "The block's variable name")->required();
    app.add_option("SIZE_CONSTANT", size_constant, "The constant its size is checked against")->required();
    app.add_option("OUTPUT", output, "The C++ file to write")->required();
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;
    std::ifstream in(path);
    if (!in) fail(path, 0, "cannot read the file");

    std::uint32_t height = 0;
    std::vector<glyph> glyphs;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == ';') continue;
        if (height == 0) {
            if (text.rfind("height ", 0) != 0) fail(path, line, "expected 'height H' before the first glyph");
            long h = 0;
            if (!parse_whole(text.c_str() + 7, 1, 64, h)) fail(path, line, "height must be 1 to 64");
            height = static_cast<std::uint32_t>(h);
            continue;
        }
        std::string character;
        std::uint32_t width = 0;
        if (parse_header(text, character, width)) {
            if (!glyphs.empty() && glyphs.back().rows.size() != height)
                fail(path, glyphs.back().line,
                     "glyph has " + std::to_string(glyphs.back().rows.size()) + " rows, expected " +
                         std::to_string(height));
            const int code = cp1250_code(character);
            if (code < 0) fail(path, line, "character '" + character + "' is not one the fonts carry");
            glyphs.push_back({line, static_cast<std::uint8_t>(code), width, {}});
            continue;
        }
        if (glyphs.empty()) fail(path, line, "pixel row before the first glyph header");
        glyph& g = glyphs.back();
        if (text.size() != g.width)
            fail(path, line,
                 "row is " + std::to_string(text.size()) + " pixels wide, glyph width is " +
                     std::to_string(g.width));
        if (text.find_first_not_of(".#") != std::string::npos) fail(path, line, "rows hold only '.' and '#'");
        if (g.rows.size() == height) fail(path, line, "more rows than the font's height");
        g.rows.push_back(text);
    }
    if (glyphs.empty()) fail(path, line, "no glyphs");
    if (glyphs.back().rows.size() != height) fail(path, glyphs.back().line, "last glyph is incomplete");
    if (glyphs.size() > 255) fail(path, line, "more than 255 glyphs");

    std::vector<std::uint8_t> block(256, 0xFF);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        if (block[glyphs[g].code] != 0xFF) fail(path, glyphs[g].line, "character appears twice");
        block[glyphs[g].code] = static_cast<std::uint8_t>(g);
    }
    const auto put_u32 = [&block](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put_u32(height);
    for (const glyph& g : glyphs) {
        put_u32(g.width);
        std::vector<std::uint8_t> bitmap(g.width * height / 8 + 1, 0);
        std::size_t bit = 0;
        for (const std::string& row : g.rows)
            for (const char pixel : row) {
                if (pixel == '#') bitmap[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                ++bit;
            }
        block.insert(block.end(), bitmap.begin(), bitmap.end());
    }

    std::ostringstream out;
    out << "// Generated by font_compile from " << path.substr(path.rfind('/') + 1)
        << ". Edit the text art, not this file.\n"
        << "#include \"text/font_data.h\"\n\nnamespace show {\n\n"
        << "static_assert(" << block.size() << " == " << size_constant
        << ", \"the text art does not give the font block its expected size\");\n\n"
        << "constinit const std::array<std::uint8_t, " << size_constant << "> " << variable << "{{";
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % 16 == 0) out << "\n   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X,", block[i]);
        out << hex;
    }
    out << "\n}};\n\n} // namespace show\n";

    std::ofstream file(output);
    file << out.str();
    if (!file) fail(output, 0, "cannot write the file");
    return 0;
}
