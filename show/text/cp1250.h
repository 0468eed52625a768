// Texts are written in the sources as UTF-8 and stored in the library as the
// Windows-1250 bytes the fonts are indexed by. The conversion runs at compile time and
// accepts exactly the characters the fonts carry: printable ASCII except the backslash
// and the vertical bar, and the 18 Hungarian accented letters. Anything else is a
// compile error ("call to non-constexpr function character_not_in_the_fonts").
//
//   inline constexpr auto& greeting = cp1250<"Jó estét!">;   // greeting.data() is the text
#pragma once

#include <array>
#include <cstddef>

namespace show {

namespace cp1250_detail {

template <std::size_t N>
struct utf8_literal {
    char bytes[N]{};
    consteval utf8_literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
    }
};

// Deliberately not constexpr: reaching it while convert runs at compile time fails the build.
void character_not_in_the_fonts();

struct code_point {
    char32_t value;
    std::size_t length; // bytes of UTF-8 it took
};

constexpr code_point decode(const char* s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    if ((b0 & 0xE0) == 0xC0) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        if ((b1 & 0xC0) != 0x80) character_not_in_the_fonts();
        return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 2};
    }
    character_not_in_the_fonts(); // three- and four-byte sequences are never font letters
    return {0, 1};
}

constexpr unsigned char encode(char32_t c) {
    if (c >= 0x20 && c <= 0x7E && c != 0x5C && c != 0x7C) return static_cast<unsigned char>(c);
    constexpr struct {
        char32_t unicode;
        unsigned char cp1250;
    } letters[] = {
        {U'á', 0xE1}, {U'í', 0xED}, {U'ű', 0xFB}, {U'ő', 0xF5}, {U'ü', 0xFC}, {U'ö', 0xF6},
        {U'ú', 0xFA}, {U'ó', 0xF3}, {U'é', 0xE9}, {U'Á', 0xC1}, {U'Í', 0xCD}, {U'Ű', 0xDB},
        {U'Ő', 0xD5}, {U'Ü', 0xDC}, {U'Ö', 0xD6}, {U'Ú', 0xDA}, {U'Ó', 0xD3}, {U'É', 0xC9},
    };
    for (const auto& l : letters)
        if (l.unicode == c) return l.cp1250;
    character_not_in_the_fonts();
    return 0;
}

// Characters before the terminating zero.
template <std::size_t N>
constexpr std::size_t count(const utf8_literal<N>& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        i += decode(text.bytes + i).length;
        ++n;
    }
    return n;
}

template <utf8_literal Text>
consteval auto convert() {
    std::array<char, count(Text) + 1> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < sizeof Text.bytes;) {
        const code_point c = decode(Text.bytes + i);
        out[o++] = static_cast<char>(encode(c.value));
        i += c.length;
    }
    out[o] = '\0';
    return out;
}

} // namespace cp1250_detail

// The Windows-1250 bytes of a UTF-8 literal, zero-terminated.
template <cp1250_detail::utf8_literal Text>
inline constexpr auto cp1250 = cp1250_detail::convert<Text>();

} // namespace show
