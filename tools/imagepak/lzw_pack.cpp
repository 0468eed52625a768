/*
 * Compresses bytes by LZW: the longest string found in the dictionary is written as its code, and
 * each code but the last numbers a new entry, that string plus the byte after it. Codes 0..255 are
 * single bytes and entries start at 256. The code width starts at 9 bits and grows with the number
 * of codes written; the stream has no clear or end code.
 */
#include "lzw_pack.h"

#include <algorithm>
#include <bit>

namespace imagepak {
namespace {

constexpr std::uint32_t longest_string = 255;

// Dictionary of strings as (code of the string without its last byte, last byte) ->
// code, in an open-addressed table that doubles before it is half full.
class dictionary {
public:
    dictionary() : keys_(1u << 16, empty), codes_(1u << 16) {}

    // The code of `prefix` followed by `byte`, or 0 when there is none (0 is never a
    // dictionary code).
    std::uint32_t find(std::uint32_t prefix, std::uint8_t byte) const {
        const std::uint64_t key = key_of(prefix, byte);
        // The size is a power of two, so the mask wraps the probe round; at least half the slots
        // stay empty, so the search ends.
        for (std::size_t i = slot_of(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == key) return codes_[i];
            if (keys_[i] == empty) return 0;
        }
    }

    void add(std::uint32_t prefix, std::uint8_t byte, std::uint32_t code) {
        if (2 * (used_ + 1) > keys_.size()) grow();
        insert(key_of(prefix, byte), code);
        ++used_;
    }

private:
    // Keys take at most 40 bits, so none is all ones.
    static constexpr std::uint64_t empty = ~std::uint64_t{0};

    static std::uint64_t key_of(std::uint32_t prefix, std::uint8_t byte) { return std::uint64_t{prefix} << 8 | byte; }
    std::size_t slot_of(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (keys_.size() - 1);
    }
    void insert(std::uint64_t key, std::uint32_t code) {
        std::size_t i = slot_of(key);
        while (keys_[i] != empty) i = (i + 1) & (keys_.size() - 1);
        keys_[i] = key;
        codes_[i] = code;
    }
    void grow() {
        std::vector<std::uint64_t> keys(keys_.size() * 2, empty);
        std::vector<std::uint32_t> codes(codes_.size() * 2);
        keys.swap(keys_);
        codes.swap(codes_);
        // A slot depends on the table size, so every entry is placed again.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != empty) insert(keys[i], codes[i]);
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> codes_;
    std::size_t used_ = 0;
};

class bit_writer {
public:
    explicit bit_writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint64_t code, unsigned width) {
        // Codes fill bytes from the lowest bit up, with at most 7 bits waiting between calls.
        buffer_ |= code << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void pad() {
        if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
        buffer_ = 0;
        count_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

// Before code n (from 0) is written, entries reach 255 + n at most, and that value must fit: n =
// 256 gives 511 and 9 bits, n = 257 gives 512 and 10.
unsigned width_of(std::uint64_t code_number) {
    return std::max(9u, static_cast<unsigned>(std::bit_width(255 + code_number)));
}

} // namespace

std::vector<std::uint8_t> lzw_pack(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    if (data.empty()) return out;
    out.reserve(data.size() / 2 + 16);
    bit_writer bits(out);
    dictionary strings;
    std::uint32_t current = data[0];
    std::uint32_t length = 1;
    std::uint64_t emitted = 0;
    // Four bytes of 65 become codes 65, 256, 65: 27 bits, padded to 4 bytes.
    for (std::size_t i = 1; i < data.size(); ++i) {
        const std::uint8_t byte = data[i];
        if (length < longest_string) {
            const std::uint32_t longer = strings.find(current, byte);
            if (longer != 0) {
                current = longer;
                ++length;
                continue;
            }
        }
        // Every code emitted numbers one dictionary entry, 256 + its own number; an
        // entry for a string past 255 bytes is numbered but never used.
        const auto next = static_cast<std::uint32_t>(256 + emitted);
        bits.put(current, width_of(emitted++));
        if (length < longest_string) strings.add(current, byte, next);
        current = byte;
        length = 1;
    }
    // The loop writes a string only once it cannot be extended, so the last one is still pending
    // here.
    bits.put(current, width_of(emitted));
    bits.pad();
    return out;
}

} // namespace imagepak
