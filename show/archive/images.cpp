// Trust model: an image header is checked (check_image) before its pixel block is
// touched, and only the records archive_load trusted are visited. Each image prepared
// is noted by the directory offset of its header, with the archive's load it belongs
// to, so the player can ask afterwards whether a header it found is one whose frames
// are in panel order and 0..63.
#include "archive/images.h"

#include "archive/archive.h"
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

// Sixteen bytes worked on at once: the compilers' generic vectors, which become the
// machine's vector registers where it has them and plain code where it has not.
using bytes16 = std::uint8_t __attribute__((vector_size(16)));

using words2 = std::uint64_t __attribute__((vector_size(16)));

// The 8 bytes at `a` as the low half of a vector, in memory order. Taken as one word
// first: a vector assembled in memory from a smaller store is slow to load.
bytes16 load_low(const std::uint8_t* a) {
    std::uint64_t word;
    std::memcpy(&word, a, 8);
    return reinterpret_cast<bytes16>(words2{word, 0});
}

// Stores the low half of `v` at `a` and the high half at `b`.
void store_halves(bytes16 v, std::uint8_t* a, std::uint8_t* b) {
    std::memcpy(a, &v, 8);
    std::memcpy(b, reinterpret_cast<const std::uint8_t*>(&v) + 8, 8);
}

// Moves one tile of 8 pixels by 8 frames: the 8-byte runs of frames of pixels q..q+7
// (at `from`, `from_stride` apart) become the 8-byte runs of pixels of frames f..f+7 (at
// `to`, `to_stride` apart), every level above 63 made 63. Three rounds of interleaving
// two vectors (bytes, then pairs, then fours) transpose the 8 x 8 bytes; each round is
// one instruction on machines with vector registers.
void move_tile(const std::uint8_t* from, std::size_t from_stride, std::uint8_t* to, std::size_t to_stride) {
    const auto run = [&](std::size_t i) { return load_low(from + i * from_stride); };
    // Bytes 2j, 2j+1 of b01: frame j of pixels 0 and 1; likewise for the other pairs.
    const bytes16 b01 = __builtin_shufflevector(run(0), run(1), 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const bytes16 b23 = __builtin_shufflevector(run(2), run(3), 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const bytes16 b45 = __builtin_shufflevector(run(4), run(5), 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const bytes16 b67 = __builtin_shufflevector(run(6), run(7), 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    // Bytes 4j..4j+3 of w0123: frame j of pixels 0..3 (frames 0..3 in the low vector, 4..7 in the high).
    const bytes16 w0123_low = __builtin_shufflevector(b01, b23, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
    const bytes16 w0123_high = __builtin_shufflevector(b01, b23, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
    const bytes16 w4567_low = __builtin_shufflevector(b45, b67, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
    const bytes16 w4567_high = __builtin_shufflevector(b45, b67, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
    // Bytes 0..7 of f01: frame 0 of pixels 0..7, bytes 8..15 frame 1; and so on.
    const bytes16 f01 = __builtin_shufflevector(w0123_low, w4567_low, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const bytes16 f23 = __builtin_shufflevector(w0123_low, w4567_low, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    const bytes16 f45 = __builtin_shufflevector(w0123_high, w4567_high, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const bytes16 f67 = __builtin_shufflevector(w0123_high, w4567_high, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    const bytes16 top = {top_level, top_level, top_level, top_level, top_level, top_level, top_level, top_level,
                         top_level, top_level, top_level, top_level, top_level, top_level, top_level, top_level};
    const auto clamped = [&](bytes16 v) -> bytes16 { return v > top ? top : v; };
    store_halves(clamped(f01), to, to + to_stride);
    store_halves(clamped(f23), to + 2 * to_stride, to + 3 * to_stride);
    store_halves(clamped(f45), to + 4 * to_stride, to + 5 * to_stride);
    store_halves(clamped(f67), to + 6 * to_stride, to + 7 * to_stride);
}

// Rewrites one pixel-major block of `frames` x `pixels` bytes frame by frame, clamped,
// through `scratch`, which holds at least the block's size.
void reorder_and_clamp(std::span<std::uint8_t> block, std::uint32_t frames, std::uint32_t pixels,
                       std::uint8_t* scratch) {
    const auto stored = [&](std::uint32_t q, std::uint32_t f) -> std::uint8_t& {
        return block[static_cast<std::size_t>(q) * frames + f];
    };
    const auto placed = [&](std::uint32_t q, std::uint32_t f) -> std::uint8_t& {
        return scratch[static_cast<std::size_t>(f) * pixels + q];
    };
    // Tiles of 8 pixels by 8 frames move whole; the edges go byte by byte.
    const std::uint32_t whole_pixels = pixels - pixels % 8;
    const std::uint32_t whole_frames = frames - frames % 8;
    for (std::uint32_t q = 0; q < whole_pixels; q += 8) {
        for (std::uint32_t f = 0; f < whole_frames; f += 8)
            move_tile(&stored(q, f), frames, &placed(q, f), pixels);
        for (std::uint32_t f = whole_frames; f < frames; ++f)
            for (std::uint32_t i = q; i < q + 8; ++i) placed(i, f) = std::min(stored(i, f), top_level);
    }
    for (std::uint32_t q = whole_pixels; q < pixels; ++q)
        for (std::uint32_t f = 0; f < frames; ++f) placed(q, f) = std::min(stored(q, f), top_level);
    std::memcpy(block.data(), scratch, block.size());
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
    // One scratch block serves every image, made larger when an image needs more; its
    // contents are never read before they are written, so it is not zero-filled.
    std::uint8_t* scratch = nullptr;
    std::size_t scratch_size = 0;
    for_each_trusted_record([&](const directory_record& record) {
        if (record.type != record_image) return;
        const image_check image = check_image(record.payload, data.size());
        if (image.problem != image_problem::none) return;
        const std::span<std::uint8_t> block = data.subspan(image.header.pixel_offset, image.block_size);
        // An image without frames has nothing to move, however wide its header says its
        // frames are; walking its pixels would cost seconds for a few bytes of archive.
        if (!block.empty()) {
            if (block.size() > scratch_size) {
                heap_release(scratch);
                scratch = static_cast<std::uint8_t*>(heap_allocate_unset(block.size()));
                scratch_size = scratch != nullptr ? block.size() : 0;
                heap_prefault(scratch, scratch_size);
            }
            if (scratch == nullptr) return;
            reorder_and_clamp(block, image.header.frame_count, image.header.width * image.header.height, scratch);
        }
        prepared[prepared_count++] = static_cast<std::uint32_t>(record.payload.data() - directory.data());
    });
    heap_release(scratch);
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
