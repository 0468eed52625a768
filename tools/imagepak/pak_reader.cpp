// Reading archives for list, extract and check through the show's own loader: the
// loader reads and checks the file and words every problem (collected here instead of
// printed), and this module walks the records it kept. On top of that it names what the
// show passes over without a word but a person should hear of: records no lookup can
// reach and images the show will not play.
#include "pak_reader.h"

#include "archive/archive.h"
#include "archive/image_header.h"
#include "archive/record.h"
#include "runtime/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace imagepak {
namespace {

constexpr std::size_t longest_name_shown = 48;
constexpr std::size_t longest_path_shown = 199;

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

// The problem lines of the load under way: the show's error sink is a plain function.
std::vector<std::string>* collected = nullptr;

void collect(const char* line) { collected->push_back(line); }

// Walks the records the loader kept, in directory order, as read_record reads them, and
// reports what the loader lets pass but no lookup or player can use.
void read_records(pak_contents& pak, const std::string& file_name) {
    const std::span<const std::uint8_t> directory = show::archive_directory();
    const std::span<const std::uint8_t> data = show::archive_data();
    pak.directory_size = static_cast<std::uint32_t>(directory.size());
    pak.data_size = static_cast<std::uint32_t>(data.size());
    pak.data.assign(data.begin(), data.end());
    struct open_scope {
        std::size_t end;
        int folder; // record index, -1 for the root
    };
    std::vector<open_scope> scopes{{directory.size(), -1}};
    std::map<std::pair<int, std::string>, std::size_t> first_of_name; // (folder, name) -> offset
    for (std::size_t offset = 0; offset < show::archive_records_end();) {
        while (scopes.size() > 1 && offset >= scopes.back().end) scopes.pop_back();
        const show::record_read read = show::read_record(directory, offset, scopes.back().end);
        if (read.problem != show::record_problem::none) break; // the loader trusts what lies before records_end
        const show::directory_record& r = read.record;
        pak_record record{};
        record.type = r.type;
        record.name.assign(r.name.begin(), r.name.end());
        record.parent = scopes.back().folder;
        record.depth = scopes.size() - 1;
        record.offset = offset;
        record.size = static_cast<std::uint32_t>(r.end - offset);
        // A folder's payload is its children, read as records of their own.
        if (record.type != show::record_folder) record.payload.assign(r.payload.begin(), r.payload.end());
        // From the folder's own path, so that deep folders cost no more than their names.
        record.path = record.parent < 0 ? record.name
                                        : pak.records[static_cast<std::size_t>(record.parent)].path + "\\" + record.name;

        const auto problem = [&](const char* kind, const std::string& what) {
            pak.problems.push_back(file_name + ": " + kind + " '" + shown_path(pak.records, record) + "'" + what);
        };
        const std::string at = format(" at directory offset %zu: ", offset);
        if (record.name.find('\\') != std::string::npos)
            problem("record", at + "its name holds a backslash, the path separator, so no lookup reaches it");
        else if (record.name.find('/') != std::string::npos)
            problem("record", at + "its name holds a slash, which imagepak extract takes for a path separator");
        const auto [first, fresh] = first_of_name.try_emplace({record.parent, record.name}, offset);
        if (!fresh)
            problem("record", at + format("a record of the same name comes first in its folder (at directory offset "
                                          "%zu), so no lookup reaches this one",
                                          first->second));
        if (record.type == show::record_image) {
            const show::image_check image = show::check_image(r.payload, data.size());
            if (image.problem == show::image_problem::none) {
                record.image_ok = true;
                record.frame_count = image.header.frame_count;
                record.width = image.header.width;
                record.height = image.header.height;
                record.pixel_offset = image.header.pixel_offset;
                // The image player's own test: frames of the panel's 576 bytes, at least one.
                if (record.frame_count == 0)
                    problem("image", ": has no frames, so the show plays nothing for it");
                else if (std::uint64_t{record.width} * record.height != frame_pixels)
                    problem("image", format(": frames of %u x %u pixels are not the panel's 576, so the show plays "
                                            "nothing for it",
                                            record.width, record.height));
            }
        }
        pak.records.push_back(std::move(record));
        if (r.type == show::record_folder) {
            scopes.push_back({r.end, static_cast<int>(pak.records.size() - 1)});
            offset = static_cast<std::size_t>(r.payload.data() - directory.data());
        } else {
            offset = r.end;
        }
    }
}

// Runs `load` (one of the show's loaders) with its problem lines collected, then reads
// what it kept and releases it again.
template <typename Load>
pak_contents read_with(const Load& load, const std::string& file_name) {
    pak_contents pak;
    collected = &pak.problems;
    show::set_error_sink(&collect);
    load();
    show::set_error_sink(nullptr);
    collected = nullptr;
    pak.loaded = show::archive_is_loaded();
    if (pak.loaded) read_records(pak, file_name);
    show::archive_release();
    return pak;
}

} // namespace

pak_contents read_pak(std::span<const std::uint8_t> file, const std::string& file_name) {
    pak_contents pak = read_with([&] { show::archive_load_from(file, file_name.c_str()); }, file_name);
    pak.file_size = file.size();
    return pak;
}

pak_contents read_pak_file(const std::string& path) {
    pak_contents pak = read_with([&] { show::archive_load_file(path.c_str()); }, path);
    struct stat info{};
    if (pak.loaded && stat(path.c_str(), &info) == 0) pak.file_size = static_cast<std::size_t>(info.st_size);
    return pak;
}

std::string listed_name(const std::string& name) {
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte > 0x7E || byte == '\\' ? format("\\x%02X", byte) : std::string(1, c);
    }
    return text;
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
        if (found->type != show::record_folder) return nullptr;
        scope = static_cast<int>(found - pak.records.data());
        path.remove_prefix(end + 1);
    }
}

animation image_animation(const pak_contents& pak, const pak_record& image) {
    if (image.type != show::record_image) throw input_error(image.path + " is not an image");
    if (!image.image_ok) throw input_error(image.path + ": the show does not trust this image's header");
    if (std::uint64_t{image.width} * image.height != frame_pixels || image.frame_count == 0)
        throw input_error(image.path + ": the show plays nothing for this image (" + std::to_string(image.frame_count) +
                          " frames of " + std::to_string(image.width) + " x " + std::to_string(image.height) + ")");
    animation result;
    result.levels.resize(std::size_t{image.frame_count} * frame_pixels);
    const std::uint8_t* block = pak.data.data() + image.pixel_offset;
    for (std::size_t q = 0; q < frame_pixels; ++q)
        for (std::size_t f = 0; f < image.frame_count; ++f)
            result.levels[f * frame_pixels + q] = std::min(block[q * image.frame_count + f], max_level);
    return result;
}

} // namespace imagepak
