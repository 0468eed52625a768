// Trust model: the packed stream is outside input. Every code is checked before it is
// used (it names a defined entry, its string is at most 255 bytes and fits in what is
// left of the destination); the first code that fails stops the decode. The number of
// codes is known from the stream's length before the first one is read, so the bit
// reader never looks past the stream and the dictionary is sized by the stream alone.
#include "archive/lzw.h"

#include "runtime/little_endian.h"
#include "runtime/platform.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace show {
namespace {

constexpr std::uint64_t literal_codes = 256;
constexpr std::uint32_t longest_string = 255;
// Strings are copied in chunks of this many bytes where source and destination lie
// at least this far apart.
constexpr std::uint32_t chunk = 16;
constexpr std::size_t largest_block = std::numeric_limits<std::uint32_t>::max();

// Returns the `width` bits that start at bit `bit` of the stream, first bit lowest.
// Needs the code to lie inside the stream; reads no byte past its end.
std::uint64_t code_at(const std::uint8_t* stream, std::size_t size, std::uint64_t bit, unsigned width) {
    const std::size_t byte = bit >> 3;
    std::uint64_t bits = 0;
    if (byte + 8 <= size) {
        bits = read_u64_le({stream, size}, byte);
    } else {
        for (std::size_t i = 0; byte + i < size; ++i) bits |= static_cast<std::uint64_t>(stream[byte + i]) << (8 * i);
    }
    return (bits >> (bit & 7)) & ((std::uint64_t{1} << width) - 1);
}

// Copies `length` bytes from out[from] to out[to] (from < to) in increasing order, as a
// byte-by-byte copy would, including when the source runs into the bytes being written.
// Needs to + length <= size; may write up to chunk - 1 bytes past the string when
// there is room for them, which later strings overwrite.
void copy_string(std::uint8_t* out, std::uint32_t size, std::uint32_t from, std::uint32_t to, std::uint32_t length) {
    if (to - from >= chunk && size - to >= length + chunk - 1) {
        // Each chunk reads only bytes that are final already: every byte before `to`,
        // and the chunks of this same string written before it.
        for (std::uint32_t i = 0; i < length; i += chunk) std::memcpy(out + to + i, out + from + i, chunk);
        return;
    }
    // Closer than a chunk, the source is the string being written: a code defined by
    // the step just before repeats its own first bytes, so it must go byte by byte.
    for (std::uint32_t i = 0; i < length; ++i) out[to + i] = out[from + i];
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

    // Where each code's string begins in the output. Entry e (code 256 + e) is the
    // string of code e and the first byte of code e + 1's: it starts at starts[e] and
    // is one byte longer than the distance to starts[e + 1].
    auto* const starts = static_cast<std::uint32_t*>(heap_allocate(codes * sizeof(std::uint32_t)));
    if (starts == nullptr) return {lzw_outcome::out_of_memory, 0, 0, 0};

    const std::uint8_t* const stream = packed.data();
    std::uint8_t* const dst = out.data();
    const auto size = static_cast<std::uint32_t>(out.size());
    std::uint64_t bit = 0;
    unsigned width = 9;
    // The code number after which the next code is one bit wider: 256 + k reaches 2^width.
    std::uint64_t widen_after = (std::uint64_t{1} << width) - literal_codes;
    std::uint32_t o = 0;
    lzw_result result{lzw_outcome::complete, 0, 0, 0};

    for (std::uint64_t k = 0; k < codes; ++k) {
        const std::uint64_t code = code_at(stream, packed.size(), bit, width);
        bit += width;
        starts[k] = o;
        if (code < literal_codes) {
            if (o == size) {
                result = {lzw_outcome::output_full, 0, k, code};
                break;
            }
            dst[o++] = static_cast<std::uint8_t>(code);
        } else {
            const std::uint64_t entry = code - literal_codes;
            if (entry >= k) {
                result = {lzw_outcome::undefined_code, 0, k, code};
                break;
            }
            const std::uint32_t from = starts[entry];
            const std::uint32_t length = starts[entry + 1] - from + 1;
            if (length > longest_string) {
                result = {lzw_outcome::string_too_long, 0, k, code};
                break;
            }
            if (length > size - o) {
                result = {lzw_outcome::output_full, 0, k, code};
                break;
            }
            copy_string(dst, size, from, o, length);
            o += length;
        }
        if (k == widen_after) {
            ++width;
            widen_after = (std::uint64_t{1} << width) - literal_codes;
        }
    }

    heap_release(starts);
    // Chunked copies may have run a few bytes past the last string; what lies after
    // the output must be zero again.
    std::memset(dst + o, 0, std::min<std::uint32_t>(chunk - 1, size - o));
    result.written = o;
    return result;
}

} // namespace show
