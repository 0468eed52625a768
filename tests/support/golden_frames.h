// Golden frames: a committed text file of panel hashes at chosen ticks, one
// "tick hash" pair a line ('#' starts a comment). A change to a fixed sequence shows
// as a differing line; after a deliberate change, run the test with
// SHOW_UPDATE_GOLDEN=1 to rewrite the file, and say why in the commit.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

namespace test_support {

// FNV-1a, 64 bits, over the frame's bytes.
inline std::uint64_t frame_hash(std::span<const std::uint8_t> frame) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const std::uint8_t b : frame) {
        h ^= b;
        h *= 0x100000001b3u;
    }
    return h;
}

using frame_hashes = std::map<long, std::uint64_t>; // tick -> hash of the panel after that tick

inline std::string format_hashes(const std::string& heading, const frame_hashes& hashes) {
    std::string text =
        "# " + heading + "\n# tick  FNV-1a 64 of the 576 panel bytes after that tick's render\n";
    for (const auto& [tick, hash] : hashes) {
        char line[64];
        std::snprintf(line, sizeof line, "%ld %016" PRIx64 "\n", tick, hash);
        text += line;
    }
    return text;
}

inline frame_hashes parse_hashes(const std::string& text) {
    frame_hashes hashes;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long tick = 0;
        std::string hex;
        if (fields >> tick >> hex) hashes[tick] = std::strtoull(hex.c_str(), nullptr, 16);
    }
    return hashes;
}

// Compares the hashes with the golden file at `path` (relative to the source tree),
// or rewrites the file when SHOW_UPDATE_GOLDEN is set.
inline void expect_golden(const std::string& path, const std::string& heading, const frame_hashes& actual) {
    const std::string full = std::string(SHOW_SOURCE_DIR) + "/" + path;
    if (std::getenv("SHOW_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(full) << format_hashes(heading, actual);
        return;
    }
    std::ifstream in(full);
    ASSERT_TRUE(in) << "no golden file " << full << "; run with SHOW_UPDATE_GOLDEN=1 to write it";
    std::stringstream text;
    text << in.rdbuf();
    const frame_hashes expected = parse_hashes(text.str());
    ASSERT_EQ(expected.size(), actual.size()) << "the golden file lists other ticks; now:\n"
                                              << format_hashes(heading, actual);
    for (const auto& [tick, hash] : expected) {
        const auto found = actual.find(tick);
        ASSERT_NE(found, actual.end()) << "tick " << tick << " was not drawn";
        EXPECT_EQ(found->second, hash) << "frame of tick " << tick << " differs from " << path;
    }
}

} // namespace test_support
