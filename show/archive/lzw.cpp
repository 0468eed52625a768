// Trust model: the packed stream is outside input. Every code is checked before it is
// used (it names a defined entry, its string is at most 255 bytes and fits in what is
// left of the destination); the first code that fails stops the decode. The number of
// codes is known from the stream's length before the first one is read, so the bit
// reader never looks past the stream and the dictionary is sized by the stream alone.
//
// Speed: most codes are decoded by a fast loop that needs no check of the stream's or
// the output's end, because it stops while 8 stream bytes can still be loaded at the
// next code and the longest string with its chunked overrun still fits in the output.
// It reads two codes per load, looks each up with two loads, and copies a string with
// one 16-byte chunk unless it is longer; a literal is found and copied like any entry.
// The last codes go through a careful loop that checks both ends for every code.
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
// Strings are copied in chunks of this many bytes.
constexpr std::uint32_t chunk = 16;
// Output room the fast loop keeps free after the string it writes: the longest string
// rounded up to whole chunks.
constexpr std::uint32_t fast_room = 256;
// While the fast loop runs, the output's last bytes hold byte value i at index i, and
// room after them for a chunk: literal code i is the one-byte string there, so literals
// and entries are found and copied alike.
constexpr std::uint32_t literal_room = literal_codes + chunk;
constexpr std::size_t largest_block = std::numeric_limits<std::uint32_t>::max();

// The dictionary holds no strings, only where each code's string begins in the output
// and how long it is. Entry e (code 256 + e) is the string of the e-th code read and
// the first byte of the next one's, so both are known as soon as the e-th code is.
// Lengths are kept modulo 256: 0 stands for an entry of 256 bytes, which is numbered
// but never usable, and for an entry not yet defined. There is a length for every value
// a code of the stream's widths can take, so any code read names one; where a string
// begins is kept only for the codes the stream can define, and read only once the
// code's length says it is defined.
//
// In its block the lengths come first, then the starts, so the dictionary fills the
// block from the front, 4 bytes of starts for each code read. A stream that ends at or
// after the dictionary's end (lzw_decode_in_place) is never overtaken: a code takes at
// most 32 bits of it, so what is left of the stream before its end, less than 4 bytes
// per code still to read plus 5, is always at most the starts still to be written plus
// the slack after them.
class dictionary {
public:
    // Bytes for a place for each of `entries` code values, of which `codes` are
    // defined from the stream, with the slack.
    static std::uint64_t bytes(std::uint64_t entries, std::uint64_t codes) {
        return entries + (literal_codes + codes) * sizeof(std::uint32_t) + slack;
    }

    // A dictionary of `entries` entries in `block`, none of them defined. Where their
    // strings begin stays unset until they are.
    dictionary(void* block, std::uint64_t entries)
        : lengths_(static_cast<std::uint8_t*>(block)),
          starts_(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(block) + entries)) {
        std::memset(lengths_, 0, entries);
    }

    std::uint32_t start(std::uint64_t code) const { return starts_[code]; }
    std::uint32_t length(std::uint64_t code) const { return lengths_[code]; }
    void define(std::uint64_t code, std::uint32_t start, std::uint32_t length) const {
        starts_[code] = start;
        lengths_[code] = static_cast<std::uint8_t>(length);
    }

private:
    static constexpr std::uint64_t slack = 8;
    std::uint8_t* lengths_;
    std::uint32_t* starts_; // 4-aligned: `entries` is a power of two of at least 512
};

// Values the codes of a stream of `codes` codes can take: a power of two, as the widths are.
std::uint64_t entries_for(std::uint64_t codes) {
    std::uint64_t entries = 512;
    while (entries < literal_codes + codes) entries *= 2;
    return entries;
}

struct decoder {
    const std::uint8_t* stream;
    std::size_t stream_size;
    std::uint8_t* out;
    std::uint32_t size;    // of the output
    dictionary entries;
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

// Copies one chunk as through a buffer: all of it is read before any of it is written.
[[gnu::always_inline]] inline void copy_chunk(std::uint8_t* to, const std::uint8_t* from) {
    std::memmove(to, from, chunk);
}

// Copies the string of `length` bytes at out[from] to out[to] and leaves the same bytes
// a byte-by-byte copy would, also when the source runs into the bytes being written.
// Needs room for fast_room bytes from `to` on; it may write up to 63 bytes past the
// string, which later strings overwrite.
//
// Where the source begins at least a chunk before `to` (or after the string, as a
// literal does), each chunk reads only final bytes: those before `to` and the chunks of
// this string before it. Closer than a chunk, the entry is the one the code just before
// defined (any older one has that code's string in between), so the string is the
// source's bytes up to `to` and then its own first byte again, at most a chunk in all.
// The chunk gets every byte but that last one right, so there the last byte is copied
// once more after the chunk, and reads the first byte the chunk wrote. (For a literal,
// `to - from` wraps around and is never that small.)
[[gnu::always_inline]] inline void copy_string(std::uint8_t* out, std::uint64_t to, std::uint64_t from,
                                               std::uint32_t length) {
    copy_chunk(out + to, out + from);
    if (length > chunk) [[unlikely]] {
        // Three more chunks whatever the length, so that only the longest strings loop.
        copy_chunk(out + to + chunk, out + from + chunk);
        copy_chunk(out + to + 2 * chunk, out + from + 2 * chunk);
        copy_chunk(out + to + 3 * chunk, out + from + 3 * chunk);
        for (std::uint32_t i = 4 * chunk; i < length; i += chunk) copy_chunk(out + to + i, out + from + i);
    }
    if (to - from < chunk) [[unlikely]] out[to + length - 1] = out[from + length - 1];
}

// Decodes code number k at out[to] in the fast loop and defines entry k; false when
// the code names no usable entry.
[[gnu::always_inline]] inline bool fast_code(const dictionary& dict, std::uint8_t* out, std::uint64_t& to,
                                             std::uint64_t code, std::uint64_t k) {
    const std::uint32_t length = dict.length(code);
    dict.define(literal_codes + k, static_cast<std::uint32_t>(to), length + 1);
    if (length == 0) [[unlikely]] return false;
    copy_string(out, to, dict.start(code), length);
    to += length;
    return true;
}

// Decodes codes while no end can be reached; false when a code is malformed. Needs the
// literal strings in the output's last literal_room bytes, and leaves them there.
bool decode_fast(decoder& d) {
    // Codes that lie wholly in the stream's first bytes up to the last 8-byte load.
    const std::uint64_t stream_codes = std::min(d.codes, lzw_code_count(d.stream_size - 7));
    const std::uint64_t end = d.size - literal_room - fast_room;
    const dictionary dict = d.entries;
    const std::span<const std::uint8_t> stream{d.stream, d.stream_size};
    std::uint8_t* const out = d.out;
    std::uint64_t to = 0;
    std::uint64_t k = 0;
    std::uint64_t bit = 0;
    const auto stop = [&](std::uint64_t code) {
        d.k = k;
        d.o = static_cast<std::uint32_t>(to);
        return d.fail(code >= literal_codes + k ? lzw_outcome::undefined_code : lzw_outcome::string_too_long, code);
    };
    while (k < stream_codes && to <= end) {
        // Codes of one width at a time, in runs short enough that `to` cannot pass
        // `end` before the last code of the run: no code writes more than 255 bytes.
        const unsigned width = d.width;
        const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
        const std::uint64_t width_end = std::min(stream_codes, d.widen_after() + 1);
        const std::uint64_t run_end = std::min(width_end, k + (end - to) / longest_string + 1);
        // Two codes from one load while both fit in the 57 bits it surely holds.
        if (2 * width <= 57) {
            for (; k + 2 <= run_end; k += 2) {
                const std::uint64_t bits = read_u64_le(stream, bit >> 3) >> (bit & 7);
                bit += 2 * width;
                const std::uint64_t first = bits & mask;
                if (!fast_code(dict, out, to, first, k)) [[unlikely]] return stop(first);
                const std::uint64_t second = (bits >> width) & mask;
                if (!fast_code(dict, out, to, second, k + 1)) [[unlikely]] {
                    ++k;
                    return stop(second);
                }
            }
        }
        for (; k < run_end; ++k) {
            const std::uint64_t code = (read_u64_le(stream, bit >> 3) >> (bit & 7)) & mask;
            bit += width;
            if (!fast_code(dict, out, to, code, k)) [[unlikely]] return stop(code);
        }
        d.k = k;
        d.bit = bit;
        if (k == d.widen_after() + 1) ++d.width;
    }
    d.o = static_cast<std::uint32_t>(to);
    return true;
}

// Decodes the remaining codes, each checked against the ends of stream and output.
// Literals are written as values: their strings in the output may be overwritten now.
void decode_careful(decoder& d) {
    for (; d.k < d.codes; ++d.k) {
        const std::size_t byte = d.bit >> 3;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8 && byte + i < d.stream_size; ++i)
            bits |= static_cast<std::uint64_t>(d.stream[byte + i]) << (8 * i);
        const std::uint64_t code = (bits >> (d.bit & 7)) & ((std::uint64_t{1} << d.width) - 1);
        d.bit += d.width;
        if (code >= literal_codes + d.k) return (void)d.fail(lzw_outcome::undefined_code, code);
        const std::uint32_t length = d.entries.length(code);
        d.entries.define(literal_codes + d.k, d.o, length + 1);
        if (length == 0) return (void)d.fail(lzw_outcome::string_too_long, code);
        if (length > d.size - d.o) return (void)d.fail(lzw_outcome::output_full, code);
        std::uint8_t* const to = d.out + d.o;
        if (code < literal_codes) {
            to[0] = static_cast<std::uint8_t>(code);
        } else {
            const std::uint8_t* const source = d.out + d.entries.start(code);
            for (std::uint32_t i = 0; i < length; ++i) to[i] = source[i];
        }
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

namespace {

// Decodes `packed` into `out` with the dictionary in `block`, which holds
// dictionary::bytes(entries_for(codes), codes) bytes; `codes` is not 0.
lzw_result decode_with(void* block, std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                       std::uint64_t codes) {
    const dictionary dict(block, entries_for(codes));
    decoder d{packed.data(), packed.size(), out.data(), static_cast<std::uint32_t>(out.size()), dict, codes};
    // The fast loop needs 8-byte stream loads and room for its chunks and the literals.
    const bool fast = d.stream_size >= 8 && d.size >= literal_room + fast_room;
    const std::uint32_t literals_at = fast ? d.size - literal_room : 0;
    for (std::uint32_t c = 0; c < literal_codes; ++c) {
        dict.define(c, literals_at + c, 1);
        if (fast) d.out[literals_at + c] = static_cast<std::uint8_t>(c);
    }
    if (!fast || decode_fast(d)) decode_careful(d);
    // What lies after the output must be zero again. Only the fast loop leaves anything
    // there: the bytes its chunks ran past the last string, all before the literals,
    // and the literals themselves if the decode stopped before reaching them.
    if (fast && d.o < literals_at + literal_codes) std::memset(d.out + d.o, 0, literals_at + literal_codes - d.o);
    d.result.written = d.o;
    return d.result;
}

// Both spans cut to the archive's 32-bit sizes.
void limit(std::span<const std::uint8_t>& packed, std::span<std::uint8_t>& out) {
    if (packed.size() > largest_block) packed = packed.first(largest_block);
    if (out.size() > largest_block) out = out.first(largest_block);
}

} // namespace

lzw_result lzw_decode(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
    limit(packed, out);
    const std::uint64_t codes = lzw_code_count(packed.size());
    if (codes == 0) return {lzw_outcome::complete, 0, 0, 0};
    const std::uint64_t bytes = dictionary::bytes(entries_for(codes), codes);
    void* const block = heap_allocate_unset(bytes);
    if (block == nullptr) return {lzw_outcome::out_of_memory, 0, 0, 0};
    heap_prefault(block, bytes);
    const lzw_result result = decode_with(block, packed, out, codes);
    heap_release(block);
    return result;
}

std::uint64_t lzw_work_size(std::size_t packed_size) {
    const std::uint64_t codes = lzw_code_count(packed_size);
    return dictionary::bytes(entries_for(codes), codes);
}

lzw_result lzw_decode_in_place(std::span<std::uint8_t> work, std::span<const std::uint8_t> packed,
                               std::span<std::uint8_t> out) {
    limit(packed, out);
    const std::uint64_t codes = lzw_code_count(packed.size());
    if (codes == 0) return {lzw_outcome::complete, 0, 0, 0};
    // Compared as numbers: the stream may come from anywhere.
    const auto first = reinterpret_cast<std::uintptr_t>(work.data());
    const auto stream = reinterpret_cast<std::uintptr_t>(packed.data());
    const bool inside = stream >= first && stream - first <= work.size() && packed.size() <= work.size() - (stream - first);
    const bool aligned = first % alignof(std::uint32_t) == 0;
    if (!inside || !aligned || stream - first + packed.size() < dictionary::bytes(entries_for(codes), codes))
        return lzw_decode(packed, out);
    return decode_with(work.data(), packed, out, codes);
}

} // namespace show
