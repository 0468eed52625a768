#include "archive/lzw.h"
#include "archive_fixture.h"
#include "imagepak/lzw_pack.h"
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace show {
namespace {

using test::bytes;
using test::growing_run;
using test::pack_codes;

bytes text(const std::string& s) { return test::text(s); }

struct decoded {
    lzw_result result;
    bytes output; // the whole destination after the decode
};

decoded decode(const bytes& packed, std::size_t destination_size) {
    decoded d{{}, bytes(destination_size, 0)};
    d.result = lzw_decode(packed, d.output);
    return d;
}

struct worked_example {
    std::string letters;
    std::vector<std::uint32_t> codes;
    std::size_t packed_bytes;
};

TEST(lzw, worked_examples_pack_to_the_given_codes_and_decode_back) {
    const worked_example examples[] = {
        {"TOBEORNOTTOBEORTOBEORNOT", {84, 79, 66, 69, 79, 82, 78, 79, 84, 256, 258, 260, 265, 259, 261, 263}, 18},
        {"ABABABA", {65, 66, 256, 258}, 5},
        {"AAA", {65, 256}, 3},
    };
    for (const worked_example& e : examples) {
        SCOPED_TRACE(e.letters);
        const bytes packed = imagepak::lzw_pack(text(e.letters));
        EXPECT_EQ(packed, pack_codes(e.codes));
        EXPECT_EQ(packed.size(), e.packed_bytes);
        const decoded d = decode(packed, e.letters.size());
        EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
        EXPECT_EQ(d.result.written, e.letters.size());
        EXPECT_EQ(d.output, text(e.letters));
    }
}

TEST(lzw, streams_of_zero_or_one_byte_hold_no_code) {
    for (const bytes& packed : {bytes{}, bytes{0x41}}) {
        const decoded d = decode(packed, 4);
        EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
        EXPECT_EQ(d.result.written, 0u);
        EXPECT_EQ(d.output, bytes(4, 0));
    }
}

TEST(lzw, code_width_grows_exactly_at_codes_257_769_and_1793) {
    struct width_case {
        std::uint32_t literals; // codes before the first one of the new width
        std::size_t bits;       // the stream's length in bits: literals, then two codes of the new width
    };
    const width_case cases[] = {{257, 257 * 9 + 2 * 10}, {769, 257 * 9 + 512 * 10 + 2 * 11},
                                {1793, 257 * 9 + 512 * 10 + 1024 * 11 + 2 * 12}};
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.literals);
        std::vector<std::uint32_t> codes;
        bytes expected;
        for (std::uint32_t k = 0; k < c.literals; ++k) {
            codes.push_back((k * 7 + 3) % 256);
            expected.push_back(static_cast<std::uint8_t>(codes.back()));
        }
        // Code 256 (the first two literals) and a literal, both at the new width.
        codes.push_back(256);
        codes.push_back(0xA5);
        expected.insert(expected.end(), {expected[0], expected[1], 0xA5});
        std::size_t bits = 0;
        const bytes packed = pack_codes(codes, &bits);
        EXPECT_EQ(bits, c.bits);
        const decoded d = decode(packed, expected.size());
        EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
        EXPECT_EQ(d.output, expected);
    }
}

TEST(lzw, padding_is_ignored_and_a_whole_code_of_zero_bits_is_read) {
    const std::string letters = "TOBEORNOTTOBEORTOBEORNOT";
    const bytes tobe = imagepak::lzw_pack(text(letters));
    bytes abab = imagepak::lzw_pack(text("ABABABA"));
    abab.back() |= 0xF0; // the 4 bits of padding set
    bytes one_zero = tobe;
    one_zero.push_back(0);
    bytes two_zeros = tobe;
    two_zeros.insert(two_zeros.end(), {0, 0});

    struct padding_case {
        const char* name;
        bytes packed;
        bytes expected;
    };
    const padding_case cases[] = {
        {"padding bits set", abab, text("ABABABA")},
        {"one zero byte appended: 8 bits, fewer than a code", one_zero, text(letters)},
        {"two zero bytes appended: one more code, a literal 0", two_zeros, text(letters + '\0')},
    };
    for (const padding_case& c : cases) {
        SCOPED_TRACE(c.name);
        const decoded d = decode(c.packed, 32);
        EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
        EXPECT_EQ(bytes(d.output.begin(), d.output.begin() + static_cast<std::ptrdiff_t>(d.result.written)),
                  c.expected);
    }
}

TEST(lzw, a_string_of_255_bytes_decodes_and_one_of_256_is_refused) {
    std::vector<std::uint32_t> codes = growing_run();
    const std::size_t run = 255 * 256 / 2;
    decoded d = decode(pack_codes(codes), run);
    EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
    EXPECT_EQ(d.output, bytes(run, 'A'));

    // Entry 254 (code 510) would be the 255-byte string and one more byte: refused at
    // the end of the stream, and also with codes after it and room to spare.
    codes.push_back(510);
    std::vector<std::uint32_t> more = codes;
    more.insert(more.end(), 16, 'B');
    for (const auto& [stream, destination] : {std::pair{codes, run + 256}, std::pair{more, run + 2000}}) {
        SCOPED_TRACE(destination);
        d = decode(pack_codes(stream), destination);
        EXPECT_EQ(d.result.outcome, lzw_outcome::string_too_long);
        EXPECT_EQ(d.result.written, run);
        EXPECT_EQ(d.result.code_number, 255u);
        EXPECT_EQ(d.result.code, 510u);
        EXPECT_EQ(std::count(d.output.begin(), d.output.end(), 'A'), static_cast<std::ptrdiff_t>(run));
        EXPECT_EQ(std::count(d.output.begin(), d.output.end(), 0), static_cast<std::ptrdiff_t>(destination - run));
    }
}

TEST(lzw, malformed_codes_stop_the_decode_and_keep_what_came_before) {
    struct bad_stream {
        const char* name;
        std::vector<std::uint32_t> codes;
        std::size_t destination;
        lzw_outcome outcome;
        std::size_t written;
        std::uint64_t code_number;
    };
    const bad_stream cases[] = {
        {"first code not a literal", {256}, 8, lzw_outcome::undefined_code, 0, 0},
        {"entry two steps ahead", {65, 257}, 8, lzw_outcome::undefined_code, 1, 1},
        {"far entry", {65, 66, 300, 67}, 8, lzw_outcome::undefined_code, 2, 2},
        {"literal past the end", {65, 66, 67}, 2, lzw_outcome::output_full, 2, 2},
        {"string past the end", {65, 66, 256}, 3, lzw_outcome::output_full, 2, 2},
        {"no room at all", {65}, 0, lzw_outcome::output_full, 0, 0},
    };
    for (const bad_stream& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination sits inside a larger block whose other bytes must not change.
        bytes block(c.destination + 32, 0xEE);
        std::fill(block.begin() + 16, block.begin() + 16 + static_cast<std::ptrdiff_t>(c.destination), 0);
        const lzw_result r = lzw_decode(pack_codes(c.codes), std::span(block).subspan(16, c.destination));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(r.code_number, c.code_number);
        EXPECT_EQ(r.code, c.codes[c.code_number]);
        EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 16, [](auto v) { return v == 0xEE; }));
        EXPECT_TRUE(std::all_of(block.end() - 16, block.end(), [](auto v) { return v == 0xEE; }));
    }
}

// The plain decoder: the dictionary as strings, every string copied byte by byte.
lzw_result plain_decode(const std::vector<std::uint32_t>& codes, bytes& out) {
    std::vector<bytes> entries;
    std::size_t o = 0;
    bytes previous;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const std::uint32_t code = codes[k];
        if (code >= 256 + k) return {lzw_outcome::undefined_code, o, k, code};
        bytes string;
        if (code < 256) {
            string = {static_cast<std::uint8_t>(code)};
        } else if (code - 256 + 1 == k) {
            string = previous; // the entry the code before defines: its string and its first byte
            string.push_back(previous[0]);
        } else {
            string = entries[code - 256];
        }
        if (k > 0) {
            entries.back().push_back(string[0]);
        }
        entries.push_back(string);
        if (string.size() > 255) return {lzw_outcome::string_too_long, o, k, code};
        if (string.size() > out.size() - o) return {lzw_outcome::output_full, o, k, code};
        std::copy(string.begin(), string.end(), out.begin() + static_cast<std::ptrdiff_t>(o));
        o += string.size();
        previous = string;
    }
    return {lzw_outcome::complete, o, 0, 0};
}

// Random code sequences: mostly recent entries (strings copied from close by, the
// entry just defined among them), some old ones, some literals, sometimes a bad code.
std::vector<std::uint32_t> random_codes(std::size_t count, std::mt19937& random, int bad_every) {
    std::vector<std::uint32_t> codes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t defined = static_cast<std::uint32_t>(256 + k);
        std::uint32_t code;
        const std::uint32_t pick = random() % 16;
        if (k == 0 || pick < 2) code = random() % 256;
        else if (pick < 6) code = defined - 1;
        else if (pick < 12) code = defined - 1 - static_cast<std::uint32_t>(random() % std::min<std::size_t>(k, 40));
        else code = 256 + static_cast<std::uint32_t>(random() % k);
        if (bad_every > 0 && random() % bad_every == 0) code = defined + static_cast<std::uint32_t>(random() % 3);
        codes.push_back(code);
    }
    return codes;
}

TEST(lzw, decodes_any_code_sequence_as_the_plain_decoder_does) {
    std::mt19937 random(2024);
    struct sequence_case {
        std::size_t codes;
        int bad_every; // 0: every code is defined
        std::size_t extra_room;
    };
    // Long enough for the fast loop, with room or exactly sized; bad codes fall at any
    // position, the first or second of a pair of codes read together.
    const sequence_case cases[] = {{3000, 0, 0}, {3000, 0, 700}, {5000, 0, 1}, {3000, 2500, 700},
                                   {3000, 900, 0}, {20000, 4000, 600}, {600, 300, 2000}};
    for (const sequence_case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("codes " + std::to_string(c.codes) + " round " + std::to_string(round));
            const std::vector<std::uint32_t> codes = random_codes(c.codes, random, c.bad_every);
            bytes unbounded(codes.size() * 256, 0);
            const lzw_result full = plain_decode(codes, unbounded);
            bytes expected(full.written + c.extra_room, 0);
            const lzw_result want = plain_decode(codes, expected);
            const decoded d = decode(pack_codes(codes), expected.size());
            ASSERT_EQ(d.result.outcome, want.outcome);
            ASSERT_EQ(d.result.written, want.written);
            ASSERT_EQ(d.result.code_number, want.code_number);
            ASSERT_EQ(d.result.code, want.code);
            ASSERT_EQ(d.output, expected);
        }
    }
}

TEST(lzw, code_count_and_largest_output_follow_the_widths) {
    struct size_case {
        std::size_t packed;
        std::uint64_t codes;
        std::uint64_t most;
    };
    const size_case cases[] = {
        {0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 2, 3}, {18, 16, 136},
        {289, 256, 32640 + 255},     // 2312 bits: 256 codes of 9 bits; 255 of them give 1 + ... + 255
        {290, 257, 32640 + 2 * 255}, // 2320 bits: 257 codes of 9, too few bits left for one of 10
        {291, 258, 32640 + 3 * 255}, // 2328 bits: 257 codes of 9 and one of 10
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(lzw_code_count(c.packed), c.codes);
        EXPECT_EQ(lzw_max_output(c.packed), c.most);
    }
}

bytes generated(std::size_t size, int kind, std::mt19937& random) {
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (kind) {
        case 0: out[i] = static_cast<std::uint8_t>(random()); break;          // noise
        case 1: out[i] = static_cast<std::uint8_t>('a' + random() % 4); break; // four letters
        case 2: out[i] = static_cast<std::uint8_t>(i / 1000 % 3); break;      // long runs
        default: out[i] = static_cast<std::uint8_t>(i % 64 + (i / 4096) % 7); // repeating ramps
        }
    }
    return out;
}

TEST(lzw, round_trips_data_of_many_sizes_and_kinds) {
    std::mt19937 random(12345);
    const std::size_t blocks_before = heap_in_use().blocks;
    const std::size_t sizes[] = {0, 1, 2, 3, 15, 16, 17, 31, 255, 256, 257, 1000, 4096, 65537, 1 << 20};
    for (const std::size_t size : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("size " + std::to_string(size) + " kind " + std::to_string(kind));
            const bytes data = generated(size, kind, random);
            const bytes packed = imagepak::lzw_pack(data);
            // Exactly sized, so the sanitizers see any write past the end.
            const decoded d = decode(packed, data.size());
            ASSERT_EQ(d.result.outcome, lzw_outcome::complete);
            ASSERT_EQ(d.result.written, data.size());
            ASSERT_EQ(d.output, data);
            EXPECT_LE(data.size(), lzw_max_output(packed.size()));
        }
    }
    EXPECT_EQ(heap_in_use().blocks, blocks_before); // the dictionary is released every time
}

TEST(lzw, decoding_in_place_gives_what_a_dictionary_of_its_own_gives) {
    std::mt19937 random(99);
    std::vector<bytes> streams;
    // Well-formed streams of every kind (noise reads the most stream for each entry it
    // defines), and code sequences with bad codes anywhere.
    for (const std::size_t size : {1, 2, 300, 5000, 1 << 18})
        for (int kind = 0; kind < 4; ++kind) streams.push_back(imagepak::lzw_pack(generated(size, kind, random)));
    for (const int bad_every : {0, 900, 4000}) streams.push_back(pack_codes(random_codes(20000, random, bad_every)));
    for (const bytes& packed : streams) {
        SCOPED_TRACE("stream of " + std::to_string(packed.size()) + " bytes");
        const decoded apart = decode(packed, 300000);
        // The stream as late as it may lie: at the very end of the smallest work block,
        // the dictionary filling the block up to it as the stream is read.
        const std::size_t work_size = static_cast<std::size_t>(lzw_work_size(packed.size()));
        ASSERT_GE(work_size, packed.size());
        bytes work(work_size, 0xEE);
        std::copy(packed.begin(), packed.end(), work.end() - static_cast<std::ptrdiff_t>(packed.size()));
        bytes out(300000, 0);
        const std::span<const std::uint8_t> in_work = std::span(work).last(packed.size());
        const lzw_result r = lzw_decode_in_place(work, in_work, out);
        // The dictionary went into the block, from its first byte on.
        if (packed.size() >= 2) {
            EXPECT_NE(work[0], 0xEE);
        }
        EXPECT_EQ(r.outcome, apart.result.outcome);
        EXPECT_EQ(r.written, apart.result.written);
        EXPECT_EQ(r.code_number, apart.result.code_number);
        EXPECT_EQ(out, apart.output);

        // One byte short of room, or a stream that is not in the block: the decoder takes
        // a dictionary of its own and leaves the block alone.
        if (packed.size() < 2) continue;
        bytes tight(work_size - 1, 0xEE);
        std::copy(packed.begin(), packed.end(), tight.end() - static_cast<std::ptrdiff_t>(packed.size()));
        const bytes tight_before = tight;
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(lzw_decode_in_place(tight, std::span(tight).last(packed.size()), out).written, apart.result.written);
        EXPECT_EQ(out, apart.output);
        EXPECT_EQ(tight, tight_before);
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(lzw_decode_in_place(work, packed, out).written, apart.result.written);
        EXPECT_EQ(out, apart.output);
    }
}

TEST(lzw, a_short_stream_leaves_the_rest_of_the_destination_zero) {
    // Long strings right up to the end of the stream, where chunked copies run past it.
    std::mt19937 random(7);
    for (const int kind : {2, 3}) {
        const bytes data = generated(20000, kind, random);
        const decoded d = decode(imagepak::lzw_pack(data), data.size() + 100);
        EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
        EXPECT_EQ(d.result.written, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), d.output.begin()));
        EXPECT_TRUE(std::all_of(d.output.begin() + 20000, d.output.end(), [](auto v) { return v == 0; }));
    }

    // A 17-byte string copied in four chunks, then a few literals: the chunks run 46
    // bytes past the string, further than the literals reach.
    std::vector<std::uint32_t> codes = growing_run();
    codes.resize(21);     // 231 A's
    codes.push_back(271); // 17 A's
    codes.insert(codes.end(), 12, 'B');
    const decoded d = decode(pack_codes(codes), 260 + 1000);
    EXPECT_EQ(d.result.outcome, lzw_outcome::complete);
    ASSERT_EQ(d.result.written, 260u);
    EXPECT_EQ(std::count(d.output.begin(), d.output.begin() + 248, 'A'), 248);
    EXPECT_EQ(std::count(d.output.begin() + 248, d.output.begin() + 260, 'B'), 12);
    EXPECT_TRUE(std::all_of(d.output.begin() + 260, d.output.end(), [](auto v) { return v == 0; }));
}

} // namespace
} // namespace show
