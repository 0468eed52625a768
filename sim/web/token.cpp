/*
 * Makes the token, takes it out of an Authorization header and compares it with the expected one.
 * The header's token is a view into the header's text, which must outlive it.
 */
#include "web/token.h"

#include <sys/random.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace glowgrid {

std::string generate_token() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so each call continues after those already
    // filled.
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) throw std::runtime_error("no random source for the web token");
        filled += static_cast<std::size_t>(n);
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string token;
    // High half first: the byte 0xa7 becomes "a7".
    for (const std::uint8_t b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool token_matches(std::string_view given, std::string_view expected) {
    // Without this, an empty given token would match an empty expected one.
    if (expected.empty()) return false;
    // Every byte of the expected token is compared, whatever the given one holds, and
    // the differences are gathered without a branch.
    std::size_t difference = given.size() ^ expected.size();
    // A short token is padded with zeros and a long one's extra bytes are not read; the differing
    // lengths already make the result nonzero, as 2 ^ 3 = 1.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto g = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

std::string_view bearer_token(std::string_view authorization) {
    constexpr std::string_view scheme = "Bearer ";
    // Also keeps the loop below within the text.
    if (authorization.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = authorization[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const char want = (scheme[i] >= 'A' && scheme[i] <= 'Z') ? static_cast<char>(scheme[i] - 'A' + 'a') : scheme[i];
        if (lower != want) return {};
    }
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return token;
}

} // namespace glowgrid
