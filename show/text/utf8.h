// UTF-8, the encoding every text is written in: the show's sources, the content file,
// the tools' command lines and the fonts' text art. The decoder accepts exactly the
// well-formed sequences and nothing else: a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate or a code point past U+10FFFF is not UTF-8.
// Everything here is constexpr, so the show's literals are decoded at compile time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace show {

struct utf8_character {
    char32_t code_point; // the character; for bytes that are not UTF-8, the first byte
    std::size_t length;  // bytes it took; 0 when the bytes are not UTF-8
};

// The character that `bytes` starts with (`bytes` is not empty).
constexpr utf8_character decode_utf8(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    const utf8_character not_utf8{b0, 0};
    if (length == 0 || length > bytes.size()) return not_utf8;
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80) return not_utf8;
        c = (c << 6) | (b & 0x3F);
    }
    // The least code point each length may carry: anything below has a shorter form.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return not_utf8;
    return {c, length};
}

// The UTF-8 bytes of a code point up to U+10FFFF.
inline std::string encode_utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace show
