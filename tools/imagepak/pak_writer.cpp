/*
 * Builds an archive from a folder of animation files in two separate stages. Reading walks the
 * folder depth first into a tree of entries, while one running byte total, passed by reference,
 * bounds the whole tree. Writing walks that tree into two growing buffers, the directory and the
 * pixel data, so that each image record can hold its offset into the data still unpacked. Only
 * when both are complete is the data packed and placed behind the directory.
 */
#include "pak_writer.h"

#include "animation_file.h"
#include "lzw_pack.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace imagepak {
namespace {

constexpr std::uint64_t largest_field = std::numeric_limits<std::uint32_t>::max();

// Takes 64 bits so that a size too large for the field is refused before it is cut down. The
// lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
void put_le32(std::vector<std::uint8_t>& out, std::uint64_t value, const char* what) {
    if (value > largest_field) throw input_error(std::string("the archive's ") + what + " outgrows 32 bits");
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A zero byte ends the name in the directory, so one inside it would cut the name short and shift
// what follows.
void check_name(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw input_error("record name holds a zero byte");
    if (name.find('\\') != std::string::npos)
        throw input_error("record name '" + name + "' holds a backslash, the archive's path separator");
}

void write_records(const std::vector<pak_entry>& entries, std::vector<std::uint8_t>& directory,
                   std::vector<std::uint8_t>& data) {
    for (const pak_entry& entry : entries) {
        check_name(entry.name);
        // An index, not an iterator, because the appends below may move the buffer.
        const std::size_t start = directory.size();
        directory.push_back(entry.type);
        directory.insert(directory.end(), 4, 0); // the size, once known
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
        directory.push_back(0);
        // Children go into the same two buffers before this record's size is taken, so a folder's
        // size covers everything beneath it.
        if (entry.type == show::record_folder) write_records(entry.children, directory, data);
        if (entry.type == show::record_image) {
            const std::size_t frames = entry.frames.frame_count();
            put_le32(directory, frames, "frame count");
            put_le32(directory, frame_side, "width");
            put_le32(directory, frame_side, "height");
            directory.push_back(0); // reserved
            // The offset is where this image's pixels will start, so it must be taken before they
            // are appended. With two frames, levels[0] is followed by levels[frame_pixels].
            put_le32(directory, data.size(), "data block");
            // Pixel-major: all frames of pixel 0, then of pixel 1, ...
            for (std::size_t q = 0; q < frame_pixels; ++q)
                for (std::size_t f = 0; f < frames; ++f) data.push_back(entry.frames.levels[f * frame_pixels + q]);
        } else if (entry.type != show::record_folder) {
            directory.insert(directory.end(), entry.payload.begin(), entry.payload.end());
        }
        std::vector<std::uint8_t> size;
        // The size counts the whole record, its type byte and this field included. An image named
        // "ab" takes 1 + 4 + 3 + 17 = 25 bytes. The copy lands one past the start, behind the type
        // byte.
        put_le32(size, directory.size() - start, "record size");
        std::copy(size.begin(), size.end(), directory.begin() + static_cast<std::ptrdiff_t>(start) + 1);
    }
}

// The records of `folder`; `data_bytes` counts the frames' bytes of every image read so
// far, so the whole tree stays within largest_data_block.
std::vector<pak_entry> read_folder(const std::filesystem::path& folder, std::size_t& data_bytes) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        paths.push_back(it->path());
    // A failed listing also ends the loop, so only this test tells it from a complete one.
    if (error) throw input_error(folder.string() + ": cannot be listed (" + error.message() + ")");
    // Listing order is up to the file system; sorting makes the same tree give the same record
    // order.
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });

    std::vector<pak_entry> entries;
    std::vector<std::string> sources; // the file each entry came from, for duplicate names
    for (const std::filesystem::path& path : paths) {
        const std::string file_name = path.filename().native();
        if (file_name.front() == '.') continue;
        pak_entry entry{};
        if (std::filesystem::is_directory(path)) {
            entry.type = show::record_folder;
            entry.name = file_name;
            entry.children = read_folder(path, data_bytes);
        } else {
            const std::optional<animation_kind> kind = animation_kind_of(file_name);
            if (!kind) {
                std::cerr << "imagepak: passing over " << path.string() << " (not " << animation_extensions << ")\n";
                continue;
            }
            entry.frames = read_animation_file(path.string(), *kind);
            entry.type = show::record_image;
            entry.name = path.stem().native();
            // One image is bounded by most_frames, so the total can be checked after reading it.
            data_bytes += entry.frames.levels.size();
            if (data_bytes > largest_data_block)
                throw input_error(path.string() + ": the images so far hold " + std::to_string(data_bytes) +
                                  " bytes of frames; an archive's data block may have at most " +
                                  std::to_string(largest_data_block));
        }
        // Checked here as well as on writing, because only here is the path known for the message.
        try {
            check_name(entry.name);
        } catch (const input_error& e) {
            throw input_error(path.string() + ": " + e.what());
        }
        // Dropping extensions lets a.png and a.gif, or a folder named a, collide. Names need to
        // differ only within one folder. Both lists grow together, so index i means the same entry
        // in each.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == entry.name)
                throw input_error(path.string() + ": record name '" + entry.name + "' is taken already by " + sources[i]);
        entries.push_back(std::move(entry));
        sources.push_back(path.string());
    }
    return entries;
}

} // namespace

std::vector<std::uint8_t> pak_bytes(const std::vector<pak_entry>& root) {
    std::vector<std::uint8_t> directory;
    std::vector<std::uint8_t> data;
    write_records(root, directory, data);
    // Tested before packing, so that no time goes into a block whose length cannot be stored.
    if (data.size() > largest_field) throw input_error("the archive's data block outgrows 32 bits");
    const std::vector<std::uint8_t> packed = lzw_pack(data);
    std::vector<std::uint8_t> file;
    put_le32(file, directory.size(), "directory");
    file.insert(file.end(), directory.begin(), directory.end());
    put_le32(file, packed.size(), "packed stream");
    put_le32(file, data.size(), "data block");
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

std::vector<pak_entry> read_tree(const std::filesystem::path& folder) {
    std::size_t data_bytes = 0;
    return read_folder(folder, data_bytes);
}

} // namespace imagepak
