// Trust model: the packed stream is outside input. Every code is checked before it is
// used (it names a defined entry, its string is at most 255 bytes and fits in what is
// left of the destination); the first code that fails stops the decode. The number of
// codes is known from the stream's length before the first one is read, so the bit
// reader never looks past the stream and the dictionary is sized by the stream alone.
//
// Speed: most codes are decoded by a fast loop that needs no check of the stream's or
// the output's end, because it stops while 8 stream bytes can still be loaded at the
// next code and the longest string with its chunked overrun still fits in the output.
// The last codes go through a careful loop that checks both ends for every code.
#include "archive/lzw.h"

#include "runtime/little_endian.h"
#include "runtime/platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace show {
namespace {

constexpr std::uint64_t literal_codes = 256;
constexpr std::uint32_t longest_string = 255;
// Strings are copied in chunks of this many bytes where source and destination lie
// at least this far apart.
constexpr std::uint32_t chunk = 16;
// Output room the fast loop keeps: the longest string rounded up to whole chunks.
constexpr std::uint32_t fast_room = 256;
constexpr std::size_t largest_block = std::numeric_limits<std::uint32_t>::max();

// Byte value i at index i, with room after the last one for a two-chunk copy: literal
// code i is the one-byte string at index i, so literals and entries are copied alike.
constexpr std::array<std::uint8_t, literal_codes + 2 * chunk> literal_bytes = [] {
    std::array<std::uint8_t, literal_codes + 2 * chunk> bytes{};
    for (std::size_t i = 0; i < literal_codes; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}();

// The dictionary holds no strings, only where each code's string begins in the output:
// starts[k] for the k-th code read. Entry e (code 256 + e) is the string of code e and
// the first byte of code e + 1's, so it begins at starts[e] and is one byte longer than
// the distance to starts[e + 1]. An entry of 256 bytes is numbered but never usable.
using dictionary = std::uint32_t*;

struct decoder {
    const std::uint8_t* stream;
    std::size_t stream_size;
    std::uint8_t* out;
    std::uint32_t size;    // of the output
    dictionary starts;
    std::uint64_t codes;   // in the stream
    std::uint64_t k = 0;   // the next code's number
    std::uint64_t bit = 0; // where it begins in the stream
    unsigned width = 9;    // its width in bits
    std::uint32_t o = 0;   // output written
    lzw_result result{lzw_outcome::complete, 0, 0, 0};

    // The code number after which codes are one bit wider: 256 + k reaches 2^width.
    std::uint64_t widen_after() const { return (std::uint64_t{1} << width) - literal_codes; }

    bool fail(lzw_outcome outcome, std::uint64_t code) {
        result = {outcome, 0, k, code};
        return false;
    }
};

// Copies `length` bytes from `source` to `to`, in increasing order as a byte-by-byte
// copy would, also when the source runs into the bytes being written. Needs room for
// fast_room bytes from `to` on: chunked copies write up to 2 chunks - 1 bytes past the
// string, which later strings overwrite.
void copy_string(std::uint8_t* to, const std::uint8_t* source, std::uint32_t length) {
    // Compared as numbers: a literal's source is not in the output at all.
    const std::uintptr_t distance = reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(source);
    if (distance >= 2 * chunk) {
        // Most strings are short and far back: two chunks whatever the length, so that
        // only long strings take the loop. Each chunk reads only bytes that are final
        // already: every byte before `to`, and the chunks of this string before it.
        std::memcpy(to, source, chunk);
        std::memcpy(to + chunk, source + chunk, chunk);
        for (std::uint32_t i = 2 * chunk; i < length; i += chunk) std::memcpy(to + i, source + i, chunk);
    } else if (distance >= chunk) {
        for (std::uint32_t i = 0; i < length; i += chunk) std::memcpy(to + i, source + i, chunk);
    } else {
        // Closer than a chunk, the source is the string being written: a code defined
        // by the step just before repeats its own first bytes, so it goes byte by byte.
        for (std::uint32_t i = 0; i < length; ++i) to[i] = source[i];
    }
}

// Decodes codes while no end can be reached; false when a code is malformed.
bool decode_fast(decoder& d) {
    if (d.stream_size < 8 || d.size < fast_room) return true;
    // Codes that lie wholly in the stream's first bytes up to the last 8-byte load.
    const std::uint64_t stream_codes = std::min(d.codes, lzw_code_count(d.stream_size - 7));
    const std::uint32_t output_end = d.size - fast_room;
    const dictionary starts = d.starts;
    const std::span<const std::uint8_t> stream{d.stream, d.stream_size};
    while (d.k < stream_codes && d.o <= output_end) {
        // Codes of one width at a time.
        const std::uint64_t mask = (std::uint64_t{1} << d.width) - 1;
        const std::uint64_t width_end = std::min(stream_codes, d.widen_after() + 1);
        std::uint64_t k = d.k;
        std::uint64_t bit = d.bit;
        std::uint8_t* to = d.out + d.o;
        std::uint8_t* const end = d.out + output_end;
        for (; k < width_end && to <= end; ++k) {
            const std::uint64_t code = (read_u64_le(stream, bit >> 3) >> (bit & 7)) & mask;
            bit += d.width;
            starts[k] = static_cast<std::uint32_t>(to - d.out);
            // Selected rather than branched on, so that literals and entries take one path.
            const bool literal = code < literal_codes;
            const bool defined = code < literal_codes + k;
            const std::uint64_t entry = literal || !defined ? 0 : code - literal_codes;
            const std::uint32_t from = starts[entry];
            const std::uint32_t length = literal ? 1 : starts[entry + 1] - from + 1;
            if (!defined || length > longest_string) [[unlikely]] {
                d.k = k;
                d.o = static_cast<std::uint32_t>(to - d.out);
                return d.fail(defined ? lzw_outcome::string_too_long : lzw_outcome::undefined_code, code);
            }
            copy_string(to, literal ? literal_bytes.data() + code : d.out + from, length);
            to += length;
        }
        d.k = k;
        d.bit = bit;
        d.o = static_cast<std::uint32_t>(to - d.out);
        if (k == d.widen_after() + 1) ++d.width;
    }
    return true;
}

// Decodes the remaining codes, each checked against the ends of stream and output.
void decode_careful(decoder& d) {
    for (; d.k < d.codes; ++d.k) {
        const std::size_t byte = d.bit >> 3;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8 && byte + i < d.stream_size; ++i)
            bits |= static_cast<std::uint64_t>(d.stream[byte + i]) << (8 * i);
        const std::uint64_t code = (bits >> (d.bit & 7)) & ((std::uint64_t{1} << d.width) - 1);
        d.bit += d.width;
        d.starts[d.k] = d.o;
        if (code >= literal_codes + d.k) return (void)d.fail(lzw_outcome::undefined_code, code);
        const bool literal = code < literal_codes;
        const std::uint32_t from = literal ? 0 : d.starts[code - literal_codes];
        const std::uint32_t length = literal ? 1 : d.starts[code - literal_codes + 1] - from + 1;
        if (length > longest_string) return (void)d.fail(lzw_outcome::string_too_long, code);
        if (length > d.size - d.o) return (void)d.fail(lzw_outcome::output_full, code);
        std::uint8_t* const to = d.out + d.o;
        const std::uint8_t* const source = literal ? literal_bytes.data() + code : d.out + from;
        for (std::uint32_t i = 0; i < length; ++i) to[i] = source[i];
        d.o += length;
        if (d.k == d.widen_after()) ++d.width;
    }
}

} // namespace

std::uint64_t lzw_code_count(std::size_t packed_size) {
    std::uint64_t bits = 8 * static_cast<std::uint64_t>(std::min(packed_size, largest_block));
    std::uint64_t codes = 0;
    // Codes first..limit-1 are `width` bits wide: 257 codes of 9 bits, 512 of 10, ...
    for (unsigned width = 9;; ++width) {
        const std::uint64_t limit = (std::uint64_t{1} << width) - 255;
        const std::uint64_t in_width = limit - codes;
        if (bits < in_width * width) return codes + bits / width;
        bits -= in_width * width;
        codes = limit;
    }
}

std::uint64_t lzw_max_output(std::size_t packed_size) {
    const std::uint64_t codes = lzw_code_count(packed_size);
    if (codes <= longest_string) return codes * (codes + 1) / 2;
    return longest_string * (longest_string + 1) / 2 + (codes - longest_string) * longest_string;
}

lzw_result lzw_decode(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
    if (packed.size() > largest_block) packed = packed.first(largest_block);
    if (out.size() > largest_block) out = out.first(largest_block);
    const std::uint64_t codes = lzw_code_count(packed.size());
    if (codes == 0) return {lzw_outcome::complete, 0, 0, 0};

    // One start per code the stream holds, and one more: the fast loop reads the first
    // two for a literal before it knows it is one.
    const auto starts = static_cast<dictionary>(heap_allocate((codes + 1) * sizeof(std::uint32_t)));
    if (starts == nullptr) return {lzw_outcome::out_of_memory, 0, 0, 0};

    decoder d{packed.data(), packed.size(), out.data(), static_cast<std::uint32_t>(out.size()), starts, codes};
    if (decode_fast(d)) decode_careful(d);
    heap_release(starts);
    // Chunked copies may have run a few bytes past the last string; what lies after
    // the output must be zero again.
    std::memset(d.out + d.o, 0, std::min<std::uint32_t>(2 * chunk - 1, d.size - d.o));
    d.result.written = d.o;
    return d.result;
}

} // namespace show
