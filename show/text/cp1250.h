// The characters the fonts carry and their Windows-1250 bytes, which the fonts are
// indexed by: printable ASCII except the backslash and the vertical bar (neither font
// has a glyph for them), and the 18 Hungarian accented letters. This is the one table of
// them; the show's literals, the font compiler, the font sheets and the content file's
// checks all go through it.
//
// Texts are written in the sources as UTF-8 and stored in the library as these bytes.
// The conversion runs at compile time and accepts exactly the characters above; anything
// else is a compile error ("call to non-constexpr function character_not_in_the_fonts").
//
//   inline constexpr auto& greeting = cp1250<"Jó estét!">;   // greeting.data() is the text
#pragma once

#include "text/utf8.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace show {

// The accented letters in the fonts' glyph order: the nine small letters, then their
// capitals in the same order.
struct accented_letter {
    char32_t unicode;
    unsigned char cp1250;
};
inline constexpr std::array<accented_letter, 18> accented_letters{{
    {U'á', 0xE1}, {U'í', 0xED}, {U'ű', 0xFB}, {U'ő', 0xF5}, {U'ü', 0xFC}, {U'ö', 0xF6},
    {U'ú', 0xFA}, {U'ó', 0xF3}, {U'é', 0xE9}, {U'Á', 0xC1}, {U'Í', 0xCD}, {U'Ű', 0xDB},
    {U'Ő', 0xD5}, {U'Ü', 0xDC}, {U'Ö', 0xD6}, {U'Ú', 0xDA}, {U'Ó', 0xD3}, {U'É', 0xC9},
}};

// The Windows-1250 byte of a character the fonts carry; 0 for any other.
constexpr unsigned char cp1250_byte(char32_t c) {
    if (c >= 0x20 && c <= 0x7E && c != U'\\' && c != U'|') return static_cast<unsigned char>(c);
    for (const accented_letter& l : accented_letters)
        if (l.unicode == c) return l.cp1250;
    return 0;
}

namespace cp1250_detail {

template <std::size_t N>
struct utf8_literal {
    char bytes[N]{};
    consteval utf8_literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
    }
    constexpr std::string_view text() const { return {bytes, N - 1}; }
};

// Deliberately not constexpr: reaching it while convert runs at compile time fails the build.
void character_not_in_the_fonts();

// The byte of the character at the start of `text` and the UTF-8 bytes it took.
constexpr std::pair<unsigned char, std::size_t> next_byte(std::string_view text) {
    const utf8_character c = decode_utf8(text);
    const unsigned char byte = c.length == 0 ? 0 : cp1250_byte(c.code_point);
    if (byte == 0) character_not_in_the_fonts();
    return {byte, c.length};
}

// Characters before the terminating zero.
template <std::size_t N>
constexpr std::size_t count(const utf8_literal<N>& literal) {
    std::size_t n = 0;
    for (std::string_view rest = literal.text(); !rest.empty(); ++n) rest.remove_prefix(next_byte(rest).second);
    return n;
}

template <utf8_literal Text>
consteval auto convert() {
    std::array<char, count(Text) + 1> out{};
    std::size_t o = 0;
    for (std::string_view rest = Text.text(); !rest.empty();) {
        const auto [byte, length] = next_byte(rest);
        out[o++] = static_cast<char>(byte);
        rest.remove_prefix(length);
    }
    out[o] = '\0';
    return out;
}

} // namespace cp1250_detail

// The Windows-1250 bytes of a UTF-8 literal, zero-terminated.
template <cp1250_detail::utf8_literal Text>
inline constexpr auto cp1250 = cp1250_detail::convert<Text>();

} // namespace show
