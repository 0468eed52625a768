// libFuzzer target: arbitrary bytes as the archive file, through loading, preparation,
// the words of its content record, lookup of every record name the directory holds and a
// copy of every frame of every image found. Beyond the sanitizers it checks that each
// problem is one line, that every frame handed out holds levels 0..63, that words taken
// keep their limits and that release gives back every block; and that the file's stream
// decoded in place, as the loader decodes a file it has read, gives what it gives with a
// dictionary of its own.
#include "archive/archive.h"
#include "archive/content_record.h"
#include "archive/images.h"
#include "archive/lzw.h"
#include "archive/resource.h"
#include "runtime/little_endian.h"
#include "runtime/panel.h"
#include "runtime/platform.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check_line(const char* line) {
    if (std::strchr(line, '\n') != nullptr || std::strncmp(line, "fuzz.pak: ", 10) != 0) __builtin_trap();
}

// Every frame of the image at `path`, if the loader trusts it, copied as the player does.
void play(const std::string& path) {
    const show::resource found = show::find_resource(path.c_str());
    if (!found.found) return;
    const std::optional<show::image_frames> image = show::trusted_image(found);
    // Without frames the frame size is unbounded by the data block, and nothing is copied.
    if (!image || image->frame_count == 0 || image->frame_size == 0) return;
    std::vector<std::uint8_t> copy(image->frame_size);
    for (std::uint32_t f = 0; f < image->frame_count; ++f) {
        const std::span<const std::uint8_t> frame = show::image_frame(*image, f);
        if (frame.size() != copy.size()) __builtin_trap();
        std::memcpy(copy.data(), frame.data(), frame.size());
        for (const std::uint8_t level : copy)
            if (level > show::top_level) __builtin_trap();
    }
}

// Looks up the path of every record the loader kept, depth first.
void play_every_record() {
    const std::span<const std::uint8_t> directory = show::archive_directory();
    struct scope {
        std::size_t end;
        std::size_t path_length;
    };
    std::vector<scope> scopes{{directory.size(), 0}};
    std::string path;
    for (std::size_t offset = 0; offset < show::archive_records_end();) {
        while (scopes.size() > 1 && offset >= scopes.back().end) scopes.pop_back();
        path.resize(scopes.back().path_length);
        const show::record_read read = show::read_record(directory, offset, scopes.back().end);
        if (read.problem != show::record_problem::none) __builtin_trap(); // the loader trusted it
        if (!path.empty()) path += '\\';
        path.append(read.record.name.begin(), read.record.name.end());
        play(path);
        if (read.record.type == show::record_folder) {
            scopes.push_back({read.record.end, path.size()});
            offset = static_cast<std::size_t>(read.record.payload.data() - directory.data());
        } else {
            offset = read.record.end;
        }
    }
}

// The content record's words, when the reader takes them, within the limits it promises.
void read_words() {
    const show::resource found = show::find_resource(show::content_record_name);
    if (!found.found) return;
    show::content_words words{};
    if (show::read_content_record(found.payload, words).found) return;
    if (words.people_count == 0 || words.people_count > show::most_people) __builtin_trap();
    for (std::size_t i = 0; i < words.people_count; ++i)
        if (std::strlen(words.people[i].display_name) > show::longest_display_name + 2) __builtin_trap();
    for (const char* text : words.texts)
        if (std::strlen(text) > show::longest_text) __builtin_trap();
}

// The stream the file's header announces, at the very end of the smallest work block
// that lets the decoder keep its dictionary in front of it, against a decode apart.
void decode_in_place(std::span<const std::uint8_t> file) {
    if (file.size() < 12) return;
    const std::uint32_t d = show::read_u32_le(file, 0);
    if (d > file.size() - 12) return;
    const std::uint32_t s = show::read_u32_le(file, 4 + d);
    const std::uint32_t u = show::read_u32_le(file, 8 + d);
    // Large data blocks cost the fuzzer time and say nothing more.
    if (s > file.size() - 12 - d || u > (1u << 20)) return;
    const std::span<const std::uint8_t> packed = file.subspan(12 + d, s);
    std::vector<std::uint8_t> apart(u), in_place(u);
    const show::lzw_result want = show::lzw_decode(packed, apart);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(show::lzw_work_size(s)));
    if (work.size() < s) __builtin_trap();
    std::memcpy(work.data() + work.size() - s, packed.data(), s);
    const show::lzw_result got = show::lzw_decode_in_place(work, std::span(work).last(s), in_place);
    if (got.outcome != want.outcome || got.written != want.written || got.code_number != want.code_number ||
        got.code != want.code || in_place != apart)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    show::set_error_sink(&check_line);
    const std::size_t blocks = show::heap_in_use().blocks;
    show::archive_load_from({data, size}, "fuzz.pak");
    show::prepare_images();
    read_words();
    play_every_record();
    show::release_images();
    show::archive_release();
    if (show::heap_in_use().blocks != blocks) __builtin_trap();
    decode_in_place({data, size});
    return 0;
}
