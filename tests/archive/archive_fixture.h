// Hand-made archives for the archive tests: records, image headers and whole files
// built byte by byte, and the error lines the loader prints, collected.
#pragma once

#include "archive/archive.h"
#include "archive/images.h"
#include "imagepak/lzw_pack.h"
#include "runtime/platform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace show::test {

using bytes = std::vector<std::uint8_t>;

inline bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

inline bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// A packed stream of the given codes: code k is max(9, bit length of 255 + k) bits wide,
// least significant bit first. `bits` receives the number of bits before the padding.
inline bytes pack_codes(const std::vector<std::uint32_t>& codes, std::size_t* bits = nullptr) {
    bytes out;
    std::size_t at = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const auto width = std::max<std::size_t>(9, std::bit_width(255 + k));
        for (std::size_t i = 0; i < width; ++i, ++at) {
            if (at / 8 == out.size()) out.push_back(0);
            out[at / 8] |= static_cast<std::uint8_t>(((codes[k] >> i) & 1u) << (at % 8));
        }
    }
    if (bits != nullptr) *bits = at;
    return out;
}

// Codes 65, 256, 257, ..., 509: strings of 'A' of lengths 1, 2, ..., 255.
inline std::vector<std::uint32_t> growing_run() {
    std::vector<std::uint32_t> codes{65};
    for (std::uint32_t c = 256; c <= 509; ++c) codes.push_back(c);
    return codes;
}

// A record with the given size field (by default the true one).
inline bytes record(std::uint8_t type, std::string_view name, const bytes& payload, std::int64_t size = -1) {
    const auto true_size = static_cast<std::uint32_t>(5 + name.size() + 1 + payload.size());
    return concat({{type}, le32(size < 0 ? true_size : static_cast<std::uint32_t>(size)), text(name), {0}, payload});
}

inline bytes folder(std::string_view name, std::initializer_list<bytes> children) {
    return record(record_folder, name, concat(children));
}

inline bytes header_bytes(std::uint32_t frames, std::uint32_t width, std::uint32_t height, std::uint32_t offset) {
    return concat({le32(frames), le32(width), le32(height), {0x5A}, le32(offset)});
}

inline bytes image_record(std::string_view name, std::uint32_t frames, std::uint32_t width, std::uint32_t height,
                   std::uint32_t offset) {
    return record(record_image, name, header_bytes(frames, width, height, offset));
}

// A whole file: D, the directory, S, U and the packed stream.
inline bytes file_with_stream(const bytes& directory, const bytes& packed, std::uint32_t unpacked_size) {
    return concat({le32(static_cast<std::uint32_t>(directory.size())), directory,
                   le32(static_cast<std::uint32_t>(packed.size())), le32(unpacked_size), packed});
}

inline bytes archive_file(const bytes& directory, const bytes& data) {
    return file_with_stream(directory, imagepak::lzw_pack(data), static_cast<std::uint32_t>(data.size()));
}

// Collects the loader's error lines for as long as it lives.
class error_lines {
public:
    error_lines() {
        lines().clear();
        set_error_sink(&collect);
    }
    ~error_lines() { set_error_sink(nullptr); }
    error_lines(const error_lines&) = delete;
    error_lines& operator=(const error_lines&) = delete;

    const std::vector<std::string>& all() const { return lines(); }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const char* line) { lines().emplace_back(line); }
};

// Loads and prepares an archive given as the file's bytes, named as the show names it.
inline void load_and_prepare(const bytes& file) {
    archive_load_from(file, archive_path);
    prepare_images();
}

} // namespace show::test
