// Trust model: the archive file is outside input. Before anything is allocated the file
// must back every size it announces: D and S bytes must be in the file, and U may not
// exceed what S packed bytes can ever decode to. Then the directory's records are
// walked in order (without recursion, so deep folders cannot exhaust the stack) and the
// walk stops at the first record that does not fit its folder; image headers are
// checked against U; and the stream is decoded by a decoder that checks every code.
// Each problem is one line on standard error; the host is never told.
#include "archive/archive.h"

#include "archive/image_header.h"
#include "archive/lzw.h"
#include "archive/record.h"
#include "runtime/little_endian.h"
#include "runtime/platform.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace show {
namespace {

// The directory block and its size D; set by archive_load_from, cleared by archive_release.
constinit std::uint8_t* directory_block = nullptr;
constinit std::size_t directory_size = 0;
// Offset of the first malformed record, or D; set by archive_load_from.
constinit std::size_t records_end = 0;
// The data block and its size U; set by archive_load_from, cleared by archive_release.
constinit std::uint8_t* data_block = nullptr;
constinit std::size_t data_size = 0;
// Counts releases (every load begins with one); read through archive_generation.
constinit std::uint32_t generation = 0;

constexpr std::size_t size_field = 4;
constexpr std::size_t smallest_record = 6;
constexpr std::size_t longest_name_shown = 48;

// Prints "<file>: <message>" as one error line.
[[gnu::format(printf, 2, 3)]] void report(const char* file_name, const char* format, ...) {
    char message[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s", file_name, message);
    error_line(line);
}

// A record path for a person to read: names joined by backslashes, each cut after 48
// bytes with "...", bytes outside printable ASCII (and the quote and the backslash) as
// \xNN. A piece that would not fit ends the text.
struct shown_path {
    char text[200];
    std::size_t length;
    std::size_t names; // names appended so far
    bool full;
};

void append_piece(shown_path& path, const char* piece) {
    const std::size_t n = std::strlen(piece);
    if (path.full || path.length + n >= sizeof path.text) {
        path.full = true;
        return;
    }
    std::memcpy(path.text + path.length, piece, n + 1);
    path.length += n;
}

void append_name(shown_path& path, std::span<const std::uint8_t> name) {
    if (path.names++ != 0) append_piece(path, "\\");
    std::size_t shown = 0;
    for (const std::uint8_t byte : name) {
        if (++shown > longest_name_shown) {
            append_piece(path, "...");
            break;
        }
        char piece[5] = {static_cast<char>(byte), '\0'};
        if (byte < 0x20 || byte > 0x7E || byte == '\'' || byte == '\\')
            std::snprintf(piece, sizeof piece, "\\x%02X", byte);
        append_piece(path, piece);
    }
}

void report_record(const char* file_name, std::span<const std::uint8_t> directory, std::size_t offset,
                   std::size_t scope_end, bool in_folder, record_problem problem) {
    const char* const scope = in_folder ? "its folder" : "the directory";
    const std::size_t left = scope_end - offset;
    const std::uint32_t size = left >= size_field + 1 ? read_u32_le(directory, offset + 1) : 0;
    switch (problem) {
    case record_problem::header_cut:
        report(file_name, "record at directory offset %zu: needs 5 bytes for its type and size, %s has %zu left",
               offset, scope, left);
        break;
    case record_problem::size_below_header:
        report(file_name, "record at directory offset %zu: size %" PRIu32 " is smaller than its own header", offset,
               size);
        break;
    case record_problem::name_unterminated:
        report(file_name, "record at directory offset %zu: name does not end within the record's %" PRIu32 " bytes",
               offset, size);
        break;
    case record_problem::overruns_scope:
        report(file_name, "record at directory offset %zu: size %" PRIu32 " overruns %s (%zu bytes left)", offset,
               size, scope, left);
        break;
    case record_problem::none:
        break;
    }
}

void report_image(const char* file_name, const shown_path& path, std::size_t payload_size, const image_check& image) {
    const image_header& h = image.header;
    switch (image.problem) {
    case image_problem::header_cut:
        report(file_name, "image '%s': header needs 17 bytes, record has %zu", path.text, payload_size);
        break;
    case image_problem::size_overflow:
        report(file_name, "image '%s': %" PRIu32 " frames of %" PRIu32 " x %" PRIu32 " pixels do not fit in 32 bits",
               path.text, h.frame_count, h.width, h.height);
        break;
    case image_problem::outside_data:
        report(file_name, "image '%s': pixel block %" PRIu32 "..%" PRIu64 " reaches past the data block of %zu bytes",
               path.text, h.pixel_offset,
               std::uint64_t{h.pixel_offset} + std::uint64_t{h.frame_count} * h.width * h.height, data_size);
        break;
    case image_problem::none:
        break;
    }
}

// Walks the directory's records in order and returns the offset of the first malformed
// one (or D), reporting it and every image whose header cannot be trusted.
std::size_t check_directory(std::span<const std::uint8_t> directory, const char* file_name) {
    if (directory.empty()) return 0;
    // Open scopes: where each ends, and the directory offset of its folder record. A
    // folder takes at least 6 bytes, so the depth is bounded by the directory's size.
    const std::size_t most_scopes = directory.size() / smallest_record + 1;
    auto* const ends = static_cast<std::uint32_t*>(heap_allocate(most_scopes * sizeof(std::uint32_t)));
    auto* const folders = static_cast<std::uint32_t*>(heap_allocate(most_scopes * sizeof(std::uint32_t)));
    std::size_t result = directory.size();
    if (ends == nullptr || folders == nullptr) {
        report(file_name, "out of memory for checking a directory of %zu bytes", directory.size());
        result = 0;
    } else {
        std::size_t depth = 0;
        ends[depth++] = static_cast<std::uint32_t>(directory.size());
        for (std::size_t offset = 0;;) {
            while (depth > 0 && offset == ends[depth - 1]) --depth;
            if (depth == 0) break;
            const record_read read = read_record(directory, offset, ends[depth - 1]);
            if (read.problem != record_problem::none) {
                report_record(file_name, directory, offset, ends[depth - 1], depth > 1, read.problem);
                result = offset;
                break;
            }
            const directory_record& record = read.record;
            if (record.type == record_folder) {
                folders[depth] = static_cast<std::uint32_t>(offset);
                ends[depth++] = static_cast<std::uint32_t>(record.end);
                offset = static_cast<std::size_t>(record.payload.data() - directory.data());
                continue;
            }
            if (record.type == record_image) {
                const image_check image = check_image(record.payload, data_size);
                if (image.problem != image_problem::none) {
                    shown_path path{{}, 0, 0, false};
                    // Once the text is full no name is shown, so deep folders are not read again.
                    for (std::size_t level = 1; level < depth && !path.full; ++level)
                        append_name(path, read_record(directory, folders[level], directory.size()).record.name);
                    append_name(path, record.name);
                    report_image(file_name, path, record.payload.size(), image);
                }
            }
            offset = record.end;
        }
    }
    heap_release(folders);
    heap_release(ends);
    return result;
}

// Decodes the stream into the data block, in place in `work` when the stream lies in it.
void decode_data(std::span<const std::uint8_t> packed, const char* file_name, std::span<std::uint8_t> work) {
    const lzw_result decoded = lzw_decode_in_place(work, packed, {data_block, data_size});
    switch (decoded.outcome) {
    case lzw_outcome::complete:
        if (decoded.written < data_size)
            report(file_name, "packed stream decodes to %zu bytes, data block has %zu", decoded.written, data_size);
        break;
    case lzw_outcome::undefined_code:
        report(file_name, "packed stream: code %" PRIu64 " (code number %" PRIu64 ") refers to an entry not yet defined",
               decoded.code, decoded.code_number);
        break;
    case lzw_outcome::string_too_long:
        report(file_name, "packed stream: code %" PRIu64 " (code number %" PRIu64 ") refers to a string of 256 bytes",
               decoded.code, decoded.code_number);
        break;
    case lzw_outcome::output_full:
        report(file_name, "packed stream decodes past the data block's %zu bytes (code number %" PRIu64 ")", data_size,
               decoded.code_number);
        break;
    case lzw_outcome::out_of_memory:
        report(file_name, "out of memory for decoding %zu packed bytes", packed.size());
        break;
    }
}

// Room before a file's bytes for decoding its stream in place, so that the stream needs
// no block of its own: the block then ends where a stream as long as the whole file
// could end. The file's stream is shorter by the directory, its size fields and any
// bytes after it, and a work size grows by at least a byte for each stream byte after
// the first 8 (4 bytes for each code, and no code takes more than 4), so the stream
// always has the room lzw_decode_in_place asks for.
std::size_t decoding_room(std::size_t file_size) {
    const std::uint64_t work = lzw_work_size(file_size);
    return work > file_size ? static_cast<std::size_t>(work - file_size) : 0;
}

// archive_load_from, with `work`, the block the file was read into, given up to the
// decoding of the stream.
void load(std::span<const std::uint8_t> file, const char* file_name, std::span<std::uint8_t> work) {
    archive_release();
    if (file.size() < size_field) {
        report(file_name, "file has %zu bytes, needs 4 for the directory size", file.size());
        return;
    }
    const std::uint32_t d = read_u32_le(file, 0);
    std::span<const std::uint8_t> rest = file.subspan(size_field);
    if (d > rest.size()) {
        report(file_name, "directory needs %" PRIu32 " bytes, file has %zu", d, rest.size());
        return;
    }
    const std::span<const std::uint8_t> directory = rest.first(d);
    rest = rest.subspan(d);
    if (rest.size() < 2 * size_field) {
        report(file_name, "stream sizes need 8 bytes after the directory, file has %zu", rest.size());
        return;
    }
    const std::uint32_t s = read_u32_le(rest, 0);
    const std::uint32_t u = read_u32_le(rest, size_field);
    rest = rest.subspan(2 * size_field);
    if (s > rest.size()) {
        report(file_name, "packed stream needs %" PRIu32 " bytes, file has %zu", s, rest.size());
        return;
    }
    const std::span<const std::uint8_t> packed = rest.first(s);
    if (u > lzw_max_output(s)) {
        report(file_name, "data block of %" PRIu32 " bytes is more than %" PRIu32 " packed bytes can hold (%" PRIu64 ")",
               u, s, lzw_max_output(s));
        return;
    }

    directory_block = static_cast<std::uint8_t*>(heap_allocate(d));
    data_block = static_cast<std::uint8_t*>(heap_allocate(u));
    if (directory_block == nullptr || data_block == nullptr) {
        archive_release();
        report(file_name, "out of memory for a directory of %" PRIu32 " and a data block of %" PRIu32 " bytes", d, u);
        return;
    }
    // The decoder writes the data block through from its first byte on.
    heap_prefault(data_block, u);
    // Copied before the decode, which may write over the file's bytes in `work`.
    std::memcpy(directory_block, directory.data(), d);
    directory_size = d;
    data_size = u;
    records_end = check_directory({directory_block, directory_size}, file_name);
    decode_data(packed, file_name, work);
}

} // namespace

const char* archive_chosen() {
    const char* chosen = environment_value("SHOWCORE_ARCHIVE");
    // An empty file stands for the built-in show, so a host can switch back to it
    // without changing its environment.
    if (chosen == nullptr || chosen[0] == '\0' || is_empty_file(chosen)) return archive_path;
    return chosen;
}

void archive_load() { archive_load_file(archive_path); }

void archive_load_file(const char* path) {
    const file_contents file = read_whole_file(path, &decoding_room);
    if (file.error != 0) {
        archive_release();
        if (file.error == EINVAL)
            report(path, "not a regular file");
        else
            report(path, "cannot be read: %s", std::strerror(file.error));
        return;
    }
    load({file.bytes, file.size}, path, {file.block, static_cast<std::size_t>(file.bytes - file.block) + file.size});
    heap_release(file.block);
}

void archive_load_from(std::span<const std::uint8_t> file, const char* file_name) { load(file, file_name, {}); }

void archive_release() {
    ++generation;
    heap_release(directory_block);
    heap_release(data_block);
    directory_block = nullptr;
    data_block = nullptr;
    directory_size = 0;
    data_size = 0;
    records_end = 0;
}

std::uint32_t archive_generation() { return generation; }
// Both blocks are allocated, even for sizes of 0, exactly when the header was sound.
bool archive_is_loaded() { return directory_block != nullptr; }
std::span<const std::uint8_t> archive_directory() { return {directory_block, directory_size}; }
std::size_t archive_records_end() { return records_end; }
std::span<const std::uint8_t> archive_data() { return {data_block, data_size}; }
std::span<std::uint8_t> archive_data_to_prepare() { return {data_block, data_size}; }

} // namespace show
