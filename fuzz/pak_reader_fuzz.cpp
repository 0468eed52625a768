// libFuzzer target: arbitrary bytes as an archive read by imagepak (list, check and
// extract read it this way): through the show's loader, then the tool's own walk of the
// records it kept. Every problem is one line naming the file, every record the walk
// gives lies in the directory, and every image the show would play extracts to frames
// of levels 0..63.
#include "imagepak/pak_reader.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const imagepak::pak_contents pak = imagepak::read_pak(std::span(data, size), "fuzz.pak");
    for (const std::string& line : pak.problems)
        if (line.find('\n') != std::string::npos || line.rfind("fuzz.pak: ", 0) != 0) __builtin_trap();
    for (const imagepak::pak_record& record : pak.records) {
        if (record.offset + record.size > pak.directory_size) __builtin_trap();
        if (!record.image_ok || record.frame_count == 0 ||
            std::uint64_t{record.width} * record.height != imagepak::frame_pixels)
            continue;
        try {
            const imagepak::animation frames = imagepak::image_animation(pak, record);
            if (frames.frame_count() != record.frame_count) __builtin_trap();
            for (const std::uint8_t level : frames.levels)
                if (level > imagepak::max_level) __builtin_trap();
        } catch (const imagepak::input_error&) {
            __builtin_trap(); // the show plays it, so the tool must extract it
        }
    }
    return 0;
}
