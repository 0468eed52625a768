#include "pak_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace imagepak {
namespace {

constexpr std::size_t header_bytes = 17;
constexpr std::size_t longest_name_shown = 48;
constexpr std::size_t longest_path_shown = 199;
constexpr std::uint64_t largest_field = 0xFFFFFFFFu;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    char text[512];
    va_list values;
    va_start(values, pattern);
    std::vsnprintf(text, sizeof text, pattern, values);
    va_end(values);
    return text;
}

// A name as the show prints it: printable ASCII as is, other bytes (and ' and \) as
// \xNN, cut after 48 bytes with "...".
std::vector<std::string> shown_pieces(const std::string& name) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == longest_name_shown) {
            pieces.push_back("...");
            break;
        }
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte > 0x7E || byte == '\'' || byte == '\\')
            pieces.push_back(format("\\x%02X", byte));
        else
            pieces.push_back(std::string(1, static_cast<char>(byte)));
    }
    return pieces;
}

// The path of `record` (not yet in `records`, its folders are) as the show prints it: names
// joined by backslashes, ending where the next piece would pass 199 characters.
std::string shown_path(const std::vector<pak_record>& records, const pak_record& record) {
    std::vector<const std::string*> names{&record.name};
    for (int p = record.parent; p >= 0; p = records[static_cast<std::size_t>(p)].parent)
        names.push_back(&records[static_cast<std::size_t>(p)].name);
    std::string text;
    bool full = false;
    const auto put = [&](const std::string& piece) {
        if (full || text.size() + piece.size() > longest_path_shown)
            full = true;
        else
            text += piece;
    };
    for (auto name = names.rbegin(); name != names.rend() && !full; ++name) {
        if (name != names.rbegin()) put("\\");
        for (const std::string& piece : shown_pieces(**name)) put(piece);
    }
    return text;
}

std::uint64_t code_count(std::uint64_t packed_size) {
    std::uint64_t bits = 8 * packed_size;
    std::uint64_t codes = 0;
    unsigned width = 9;
    // Code k is max(9, bit length of 255 + k) bits wide.
    while (true) {
        const std::uint64_t next_width_at = (std::uint64_t{1} << width) - 255;
        while (codes < next_width_at) {
            if (bits < width) return codes;
            bits -= width;
            ++codes;
        }
        ++width;
    }
}

std::uint64_t most_output(std::uint64_t packed_size) {
    std::uint64_t total = 0;
    const std::uint64_t codes = code_count(packed_size);
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(codes, 255); ++k) total += k + 1;
    if (codes > 255) total += (codes - 255) * 255;
    return total;
}

// A plain one-byte-at-a-time decoder; returns the problem line's text, or "" when the
// stream decoded into exactly the data block.
std::string decode(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& out) {
    const std::uint64_t codes = code_count(packed.size());
    std::vector<std::size_t> starts; // where each code's string begins in the output
    std::size_t written = 0;
    std::uint64_t bit = 0;
    unsigned width = 9;
    for (std::uint64_t k = 0; k < codes; ++k) {
        std::uint64_t code = 0;
        for (unsigned i = 0; i < width; ++i, ++bit)
            code |= std::uint64_t{(packed[bit / 8] >> (bit % 8)) & 1u} << i;
        starts.push_back(written);
        std::size_t from = 0;
        std::size_t length = 1;
        if (code >= 256) {
            const std::uint64_t entry = code - 256;
            if (entry >= k)
                return format("packed stream: code %llu (code number %llu) refers to an entry not yet defined",
                              static_cast<unsigned long long>(code), static_cast<unsigned long long>(k));
            from = starts[entry];
            length = starts[entry + 1] - from + 1;
            if (length > 255)
                return format("packed stream: code %llu (code number %llu) refers to a string of 256 bytes",
                              static_cast<unsigned long long>(code), static_cast<unsigned long long>(k));
        }
        if (length > out.size() - written)
            return format("packed stream decodes past the data block's %zu bytes (code number %llu)", out.size(),
                          static_cast<unsigned long long>(k));
        if (code < 256)
            out[written] = static_cast<std::uint8_t>(code);
        else
            for (std::size_t i = 0; i < length; ++i) out[written + i] = out[from + i];
        written += length;
        if (256 + k == (std::uint64_t{1} << width)) ++width;
    }
    if (written < out.size()) return format("packed stream decodes to %zu bytes, data block has %zu", written, out.size());
    return "";
}

struct open_scope {
    std::size_t end;
    int folder; // record index, -1 for the root
};

void read_directory(const std::vector<std::uint8_t>& directory, pak_contents& pak, const std::string& file_name) {
    std::vector<open_scope> scopes{{directory.size(), -1}};
    std::size_t offset = 0;
    while (true) {
        while (!scopes.empty() && offset == scopes.back().end) scopes.pop_back();
        if (scopes.empty()) return;
        const open_scope scope = scopes.back();
        const char* const where = scope.folder < 0 ? "the directory" : "its folder";
        const std::size_t left = scope.end - offset;
        if (left < 5) {
            pak.problems.push_back(file_name + ": " +
                                   format("record at directory offset %zu: needs 5 bytes for its type and size, %s "
                                          "has %zu left",
                                          offset, where, left));
            return;
        }
        const std::uint32_t size = le32(&directory[offset + 1]);
        if (size < 6) {
            pak.problems.push_back(file_name + ": " +
                                   format("record at directory offset %zu: size %u is smaller than its own header",
                                          offset, size));
            return;
        }
        if (size > left) {
            pak.problems.push_back(file_name + ": " +
                                   format("record at directory offset %zu: size %u overruns %s (%zu bytes left)",
                                          offset, size, where, left));
            return;
        }
        const auto name_begin = directory.begin() + static_cast<std::ptrdiff_t>(offset + 5);
        const auto record_end = directory.begin() + static_cast<std::ptrdiff_t>(offset + size);
        const auto terminator = std::find(name_begin, record_end, 0);
        if (terminator == record_end) {
            pak.problems.push_back(file_name + ": " +
                                   format("record at directory offset %zu: name does not end within the record's %u "
                                          "bytes",
                                          offset, size));
            return;
        }
        pak_record record{};
        record.type = directory[offset];
        record.name.assign(name_begin, terminator);
        record.parent = scope.folder;
        record.depth = scopes.size() - 1;
        record.offset = offset;
        record.size = size;
        // A folder's payload is its children, read as records of their own.
        if (record.type != 0) record.payload.assign(terminator + 1, record_end);
        // From the folder's own path, so that deep folders cost no more than their names.
        record.path =
            scope.folder < 0 ? record.name : pak.records[static_cast<std::size_t>(scope.folder)].path + "\\" + record.name;

        if (record.type == 2) {
            // Only a problem needs the path as the show prints it.
            const auto shown = [&] { return shown_path(pak.records, record); };
            if (record.payload.size() < header_bytes) {
                pak.problems.push_back(file_name + ": " +
                                       format("image '%s': header needs 17 bytes, record has %zu", shown().c_str(),
                                              record.payload.size()));
            } else {
                const std::uint8_t* h = record.payload.data();
                record.frame_count = le32(h);
                record.width = le32(h + 4);
                record.height = le32(h + 8);
                record.pixel_offset = le32(h + 13);
                const std::uint64_t pixels = std::uint64_t{record.width} * record.height;
                if (pixels > largest_field || pixels * record.frame_count > largest_field) {
                    pak.problems.push_back(file_name + ": " +
                                           format("image '%s': %u frames of %u x %u pixels do not fit in 32 bits",
                                                  shown().c_str(), record.frame_count, record.width, record.height));
                } else if (record.pixel_offset + pixels * record.frame_count > pak.data_size) {
                    pak.problems.push_back(
                        file_name + ": " +
                        format("image '%s': pixel block %u..%llu reaches past the data block of %u bytes",
                               shown().c_str(), record.pixel_offset,
                               static_cast<unsigned long long>(record.pixel_offset + pixels * record.frame_count),
                               pak.data_size));
                } else {
                    record.image_ok = true;
                }
            }
        }
        pak.records.push_back(std::move(record));
        if (directory[offset] == 0) {
            scopes.push_back({offset + size, static_cast<int>(pak.records.size() - 1)});
            offset = static_cast<std::size_t>(terminator + 1 - directory.begin());
        } else {
            offset += size;
        }
    }
}

} // namespace

pak_contents read_pak(std::span<const std::uint8_t> file, const std::string& file_name) {
    pak_contents pak;
    const auto problem = [&](const std::string& what) { pak.problems.push_back(file_name + ": " + what); };
    if (file.size() < 4) {
        problem(format("file has %zu bytes, needs 4 for the directory size", file.size()));
        return pak;
    }
    pak.directory_size = le32(file.data());
    std::size_t at = 4;
    if (pak.directory_size > file.size() - at) {
        problem(format("directory needs %u bytes, file has %zu", pak.directory_size, file.size() - at));
        return pak;
    }
    const std::vector<std::uint8_t> directory(file.begin() + 4, file.begin() + 4 + pak.directory_size);
    at += pak.directory_size;
    if (file.size() - at < 8) {
        problem(format("stream sizes need 8 bytes after the directory, file has %zu", file.size() - at));
        return pak;
    }
    pak.packed_size = le32(file.data() + at);
    pak.data_size = le32(file.data() + at + 4);
    at += 8;
    if (pak.packed_size > file.size() - at) {
        problem(format("packed stream needs %u bytes, file has %zu", pak.packed_size, file.size() - at));
        return pak;
    }
    if (pak.data_size > most_output(pak.packed_size)) {
        problem(format("data block of %u bytes is more than %u packed bytes can hold (%llu)", pak.data_size,
                       pak.packed_size, static_cast<unsigned long long>(most_output(pak.packed_size))));
        return pak;
    }
    pak.loaded = true;
    read_directory(directory, pak, file_name);
    pak.data.assign(pak.data_size, 0);
    const std::string stream_problem = decode(file.subspan(at, pak.packed_size), pak.data);
    if (!stream_problem.empty()) problem(stream_problem);
    return pak;
}

pak_contents read_pak_file(const std::string& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        pak_contents pak;
        pak.problems.push_back(path + ": not a regular file");
        return pak;
    }
    std::ifstream in(path, std::ios::binary);
    const int error = errno;
    if (!in) {
        pak_contents pak;
        pak.problems.push_back(path + ": cannot be read: " + std::strerror(error));
        return pak;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_pak(bytes, path);
}

const pak_record* find_record(const pak_contents& pak, std::string_view path) {
    int scope = -1;
    const pak_record* found = nullptr;
    while (true) {
        const std::size_t end = path.find_first_of("\\/");
        const std::string_view name = path.substr(0, end);
        found = nullptr;
        for (const pak_record& record : pak.records) {
            if (record.parent == scope && record.name == name) {
                found = &record;
                break;
            }
        }
        if (found == nullptr || end == std::string_view::npos) return found;
        if (found->type != 0) return nullptr;
        scope = static_cast<int>(found - pak.records.data());
        path.remove_prefix(end + 1);
    }
}

animation image_animation(const pak_contents& pak, const pak_record& image) {
    if (image.type != 2) throw input_error(image.path + " is not an image");
    if (!image.image_ok) throw input_error(image.path + ": the show does not trust this image's header");
    if (std::uint64_t{image.width} * image.height != frame_pixels)
        throw input_error(image.path + ": frames are " + std::to_string(image.width) + " x " +
                          std::to_string(image.height) + ", not 24 x 24");
    animation result;
    result.levels.resize(std::size_t{image.frame_count} * frame_pixels);
    const std::uint8_t* block = pak.data.data() + image.pixel_offset;
    for (std::size_t q = 0; q < frame_pixels; ++q)
        for (std::size_t f = 0; f < image.frame_count; ++f)
            result.levels[f * frame_pixels + q] = std::min(block[q * image.frame_count + f], max_level);
    return result;
}

} // namespace imagepak
