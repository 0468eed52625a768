// The LZW decoder of the archive's data block: 256 literal codes, dictionary codes from
// 256 up, codes 9 bits wide at first and one bit wider whenever the dictionary outgrows
// them, least significant bit first, no clear code, no end code, strings of at most
// 255 bytes. The dictionary holds no strings: an entry is a place in the output already
// written, and every code is decoded with one copy out of that output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

enum class lzw_outcome : std::uint8_t {
    complete,        // every code of the stream was decoded
    undefined_code,  // a code names a dictionary entry that is not yet defined
    string_too_long, // a code names an entry whose string would be 256 bytes long
    output_full,     // a code's string does not fit in what is left of the destination
    out_of_memory,   // the dictionary could not be allocated; nothing was written
};

struct lzw_result {
    lzw_outcome outcome;
    std::size_t written;       // bytes written, from the destination's first byte on
    std::uint64_t code_number; // when not complete: which code stopped it, 0 for the first
    std::uint64_t code;        // ... and its value
};

// Decodes the whole packed stream into `out` from its first byte on. Stops at the first
// code that is malformed or does not fit, leaving the output before it in place; never
// reads outside `packed` nor writes outside `out`. `out` must come zero-filled (as
// heap_allocate gives it); its bytes after the `written` ones are zero on return. Both
// spans count at most 2^32 - 1 bytes, the archive's 32-bit sizes; bytes beyond are
// ignored.
// The dictionary comes from heap_allocate_unset and is released before the call returns.
// While it runs, the last 272 bytes of an `out` of 528 bytes or more hold the literals.
lzw_result lzw_decode(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out);

// Bytes from the start of a work block to the end of a stream of `packed_size` bytes in
// it that let lzw_decode_in_place keep its dictionary in the block.
std::uint64_t lzw_work_size(std::size_t packed_size);

// lzw_decode for a stream that lies inside `work`, a block the caller gives up to the
// decode: when the stream ends at least lzw_work_size(packed.size()) bytes after the
// block's first byte, the dictionary is kept in the block from that byte on, over the
// stream bytes already read, and the stream costs no memory of its own. Otherwise (or
// when `packed` does not lie in `work`) it decodes as lzw_decode does. Bytes of the
// block up to the stream's end may be changed; the result is lzw_decode's.
lzw_result lzw_decode_in_place(std::span<std::uint8_t> work, std::span<const std::uint8_t> packed,
                               std::span<std::uint8_t> out);

// Number of codes a stream of `packed_size` bytes holds: codes follow each other while
// enough bits are left for the next one's width.
std::uint64_t lzw_code_count(std::size_t packed_size);

// The most bytes a stream of `packed_size` bytes can decode to: code k (from 0) gives
// at most k + 1 bytes, and no code more than 255.
std::uint64_t lzw_max_output(std::size_t packed_size);

} // namespace show
