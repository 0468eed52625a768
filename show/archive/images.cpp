// Trust model: an image header is checked (check_image) before its pixel block is
// touched, and only the records archive_load trusted are visited. Each image prepared
// is noted by the directory offset of its header, with the archive's load it belongs
// to, so the player can ask afterwards whether a header it found is one whose frames
// are in panel order and 0..63.
#include "archive/images.h"

#include "archive/archive.h"
#include "runtime/little_endian.h"
#include "runtime/panel.h"
#include "runtime/platform.h"

#include <algorithm>
#include <cstring>

namespace show {
namespace {

// Directory offsets of the headers of the prepared images, ascending; set by
// prepare_images, released by release_images.
constinit std::uint32_t* prepared = nullptr;
// Entries in `prepared`.
constinit std::size_t prepared_count = 0;
// archive_generation() when `prepared` was made; the list means nothing for another.
constinit std::uint32_t prepared_generation = 0;

// Calls visit(record) for every record archive_load trusted, in directory order;
// a folder's records come right after the folder, before the record that follows it.
template <typename Visit>
void for_each_trusted_record(Visit visit) {
    const std::span<const std::uint8_t> directory = archive_directory();
    const std::size_t end = archive_records_end();
    for (std::size_t offset = 0; offset < end;) {
        const record_read read = read_record(directory, offset, directory.size());
        if (read.problem != record_problem::none) return;
        visit(read.record);
        offset = read.record.type == record_folder
                     ? static_cast<std::size_t>(read.record.payload.data() - directory.data())
                     : read.record.end;
    }
}

// Levels above 63 become 63 in each of the 8 bytes.
constexpr std::uint64_t clamp_levels(std::uint64_t v) {
    const std::uint64_t high = v & 0xC0C0C0C0C0C0C0C0u;
    const std::uint64_t above = ((high | high << 1) & 0x8080808080808080u) >> 7; // 1 in each byte above 63
    const std::uint64_t bytes = above * 0xFF;
    return (v & ~bytes) | (0x3F3F3F3F3F3F3F3Fu & bytes);
}

// Exchanges the bytes of `a` above `shift` with those of `b` below it, within `mask`.
void swap_bytes(std::uint64_t& a, std::uint64_t& b, unsigned shift, std::uint64_t mask) {
    const std::uint64_t t = ((a >> shift) ^ b) & mask;
    a ^= t << shift;
    b ^= t;
}

// Transposes 8 x 8 bytes: byte j of r[i] becomes byte i of r[j]. Swaps the off-diagonal
// blocks of 4 x 4, then of 2 x 2 within them, then single bytes.
void transpose_8x8(std::uint64_t (&r)[8]) {
    constexpr std::uint64_t fours = 0x00000000FFFFFFFFu;
    constexpr std::uint64_t twos = 0x0000FFFF0000FFFFu;
    constexpr std::uint64_t ones = 0x00FF00FF00FF00FFu;
    swap_bytes(r[0], r[4], 32, fours);
    swap_bytes(r[1], r[5], 32, fours);
    swap_bytes(r[2], r[6], 32, fours);
    swap_bytes(r[3], r[7], 32, fours);
    swap_bytes(r[0], r[2], 16, twos);
    swap_bytes(r[1], r[3], 16, twos);
    swap_bytes(r[4], r[6], 16, twos);
    swap_bytes(r[5], r[7], 16, twos);
    swap_bytes(r[0], r[1], 8, ones);
    swap_bytes(r[2], r[3], 8, ones);
    swap_bytes(r[4], r[5], 8, ones);
    swap_bytes(r[6], r[7], 8, ones);
}

// Rewrites one pixel-major block of `frames` x `pixels` bytes frame by frame, clamped.
// False, with the block unchanged, when the scratch block cannot be allocated.
bool reorder_and_clamp(std::span<std::uint8_t> block, std::uint32_t frames, std::uint32_t pixels) {
    // An image without frames has nothing to move, however wide its header says its
    // frames are; walking its pixels would cost seconds for a few bytes of archive.
    if (block.empty()) return true;
    auto* const scratch_start = static_cast<std::uint8_t*>(heap_allocate(block.size()));
    if (scratch_start == nullptr) return false;
    const std::span<std::uint8_t> scratch{scratch_start, block.size()};
    const auto stored = [&](std::uint32_t q, std::uint32_t f) -> std::uint8_t& {
        return block[static_cast<std::size_t>(q) * frames + f];
    };
    const auto placed = [&](std::uint32_t q, std::uint32_t f) -> std::uint8_t& {
        return scratch[static_cast<std::size_t>(f) * pixels + q];
    };
    // Tiles of 8 pixels by 8 frames move as eight 64-bit words: read eight pixels' runs
    // of frames, transpose, write eight frames' runs of pixels. The edges go byte by byte.
    const std::uint32_t whole_pixels = pixels - pixels % 8;
    const std::uint32_t whole_frames = frames - frames % 8;
    for (std::uint32_t q = 0; q < whole_pixels; q += 8) {
        for (std::uint32_t f = 0; f < whole_frames; f += 8) {
            std::uint64_t rows[8];
            for (std::uint32_t i = 0; i < 8; ++i) rows[i] = read_u64_le(block, std::size_t{q + i} * frames + f);
            transpose_8x8(rows);
            for (std::uint32_t i = 0; i < 8; ++i)
                write_u64_le(scratch, std::size_t{f + i} * pixels + q, clamp_levels(rows[i]));
        }
        for (std::uint32_t f = whole_frames; f < frames; ++f)
            for (std::uint32_t i = q; i < q + 8; ++i) placed(i, f) = std::min(stored(i, f), top_level);
    }
    for (std::uint32_t q = whole_pixels; q < pixels; ++q)
        for (std::uint32_t f = 0; f < frames; ++f) placed(q, f) = std::min(stored(q, f), top_level);
    std::memcpy(block.data(), scratch.data(), block.size());
    heap_release(scratch_start);
    return true;
}

} // namespace

void release_images() {
    heap_release(prepared);
    prepared = nullptr;
    prepared_count = 0;
}

void prepare_images() {
    release_images();
    const std::span<std::uint8_t> data = archive_data_to_prepare();
    std::size_t images = 0;
    for_each_trusted_record([&](const directory_record& record) {
        if (record.type == record_image && check_image(record.payload, data.size()).problem == image_problem::none)
            ++images;
    });
    // At most one entry per 6 bytes of directory, so the list is backed by the file.
    prepared = static_cast<std::uint32_t*>(heap_allocate(images * sizeof(std::uint32_t)));
    if (prepared == nullptr) return;
    prepared_generation = archive_generation();
    const std::span<const std::uint8_t> directory = archive_directory();
    for_each_trusted_record([&](const directory_record& record) {
        if (record.type != record_image) return;
        const image_check image = check_image(record.payload, data.size());
        if (image.problem != image_problem::none) return;
        const std::span<std::uint8_t> block = data.subspan(image.header.pixel_offset, image.block_size);
        if (!reorder_and_clamp(block, image.header.frame_count, image.header.width * image.header.height)) return;
        prepared[prepared_count++] = static_cast<std::uint32_t>(record.payload.data() - directory.data());
    });
}

std::optional<image_frames> trusted_image(const resource& found) {
    if (!found.found || found.type != record_image || prepared == nullptr) return std::nullopt;
    if (prepared_generation != archive_generation()) return std::nullopt;
    // Compared as numbers: the payload may come from anywhere, not only the directory.
    const std::span<const std::uint8_t> directory = archive_directory();
    const auto start = reinterpret_cast<std::uintptr_t>(found.payload.data());
    const auto first = reinterpret_cast<std::uintptr_t>(directory.data());
    if (start < first || start - first >= directory.size()) return std::nullopt;
    const std::uintptr_t offset = start - first;
    if (!std::binary_search(prepared, prepared + prepared_count, offset)) return std::nullopt;
    const std::span<const std::uint8_t> payload =
        directory.subspan(offset, std::min<std::size_t>(found.payload.size(), directory.size() - offset));
    const std::span<const std::uint8_t> data = archive_data();
    const image_check image = check_image(payload, data.size());
    if (image.problem != image_problem::none) return std::nullopt;
    return image_frames{image.header.frame_count, image.header.width * image.header.height,
                        data.subspan(image.header.pixel_offset, image.block_size)};
}

std::span<const std::uint8_t> image_frame(const image_frames& image, std::uint32_t frame) {
    if (frame >= image.frame_count) return {};
    return image.pixels.subspan(static_cast<std::size_t>(frame) * image.frame_size, image.frame_size);
}

} // namespace show
