// imagepak: builds, lists, extracts from and checks the show's image archives.
#include "frames_text.h"
#include "output_file.h"
#include "pak_reader.h"
#include "pak_writer.h"
#include "picture_files.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* help_text = R"(usage:
  imagepak build <folder> <archive.pak>
      Writes an archive from a folder tree: every sub-folder becomes a folder record,
      every .frames, .png or .gif file an image record named by the file name without
      its extension (names are byte strings; a backslash is not allowed). Hidden files
      are passed over, other files are passed over with a note. The archive is written
      to a temporary file and renamed into place only when it is complete and checked.
  imagepak list <archive.pak>
      Prints the record tree with types, sizes, frame counts and frame sizes; name bytes
      outside printable ASCII, and the backslash, are shown as \xNN.
  imagepak extract [--damaged] <archive.pak> <path> <output.png|output.gif|output.frames>
      Writes one image back out: a PNG strip, a looping GIF or a .frames text. The path
      names records separated by backslashes or slashes, as in portraits/Bogi. From an
      archive with problems (those check reports, printed first) nothing is written
      unless --damaged asks for what can be read (a broken stream reads as dark pixels).
  imagepak check <archive.pak>
      Reads the archive through the show's own loader and reports every problem it
      prints, then what the show passes over in silence (names no lookup reaches, a name
      taken twice in a folder, images without frames or not of 576-pixel frames), one
      line each on standard error, and exits with status 1 when there is any.

Input animations (all frames 24 x 24, levels 0..63; colour and grey map to levels by
luminance; regular files of at most 16 MiB, at most 10000 frames (ticks) an image and
64 MiB of frames in all):
  .png     a strip 24 pixels wide, frame f in rows 24 f .. 24 f + 23, one tick each.
  .gif     an animated GIF of a 24 x 24 screen; a frame lasts its delay in 42 ms ticks.
  .frames  text, one character per LED:
             # comment              lines starting with # are comments, anywhere
             legend C L             character C (printable, not a space) is level L
                                    0..63, for the frames after it; the default legend
                                    is . = 0, 1..9 = 1..9, a..z = 10..35, A..Z = 36..61,
                                    * = 62, @ = 63
             hold N                 the next frame lasts N ticks (N >= 1): it is stored
                                    N times in a row
           A frame is exactly 24 lines of exactly 24 legend characters; frames are
           separated by one or more blank lines. A '\r' at a line's end is ignored.
           legend and hold go between frames.

Exit status: 0 on success, 1 when the input or the archive has a problem, 2 for a
wrong command line.
)";

int usage() {
    std::cerr << "imagepak: wrong command line; see imagepak --help\n";
    return 2;
}

// Prints the problems on standard error; true when there were none.
bool report(const imagepak::pak_contents& pak) {
    for (const std::string& line : pak.problems) std::cerr << line << '\n';
    return pak.problems.empty();
}

int build(const std::string& folder, const std::string& archive) {
    const std::vector<std::uint8_t> bytes = imagepak::pak_bytes(imagepak::read_tree(folder));
    // Read the result back as the show would before it replaces anything.
    const imagepak::pak_contents pak = imagepak::read_pak(bytes, archive);
    if (!report(pak)) throw imagepak::input_error(archive + ": the archive written does not read back cleanly");
    imagepak::write_file(archive, bytes);
    std::size_t images = 0;
    for (const auto& record : pak.records) images += record.type == imagepak::type_image ? 1 : 0;
    std::printf("imagepak: wrote %s: %zu records, %zu images, %zu bytes (data block %u bytes)\n", archive.c_str(),
                pak.records.size(), images, bytes.size(), pak.data_size);
    return 0;
}

int list(const std::string& archive) {
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    if (pak.loaded) {
        std::printf("%s: %zu bytes, directory %u bytes, data block %u bytes\n", archive.c_str(), pak.file_size,
                    pak.directory_size, pak.data_size);
        std::vector<std::size_t> children(pak.records.size()); // records directly in each folder
        for (const imagepak::pak_record& r : pak.records)
            if (r.parent >= 0) ++children[static_cast<std::size_t>(r.parent)];
        for (const imagepak::pak_record& r : pak.records) {
            const std::string indent(2 * r.depth, ' ');
            std::string details;
            if (r.type == imagepak::type_folder) {
                const std::size_t count = children[static_cast<std::size_t>(&r - pak.records.data())];
                details = std::to_string(count) + (count == 1 ? " record" : " records");
            } else if (r.type == imagepak::type_image && r.image_ok) {
                details = std::to_string(r.width) + " x " + std::to_string(r.height) + ", " +
                          std::to_string(r.frame_count) + (r.frame_count == 1 ? " frame" : " frames") +
                          ", pixels at " + std::to_string(r.pixel_offset);
            } else if (r.type == imagepak::type_image) {
                details = "(header not trusted)";
            } else {
                details = std::to_string(r.payload.size()) + " payload bytes";
            }
            const std::string type = r.type == imagepak::type_folder  ? "folder"
                                     : r.type == imagepak::type_image ? "image"
                                                                      : "type " + std::to_string(r.type);
            std::printf("%-8s %8u  %s%-*s  %s\n", type.c_str(), r.size, indent.c_str(),
                        static_cast<int>(24 > indent.size() ? 24 - indent.size() : 0),
                        (imagepak::listed_name(r.name) + (r.type == imagepak::type_folder ? "\\" : "")).c_str(),
                        details.c_str());
        }
    }
    return report(pak) ? 0 : 1;
}

int extract(const std::string& archive, const std::string& path, const std::string& output, bool damaged) {
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    // A damaged archive is said so, as check says it; what it holds is written only on request.
    if (!report(pak) && (!pak.loaded || !damaged)) {
        if (pak.loaded)
            std::cerr << "imagepak: " << archive
                      << ": not extracting from a damaged archive; --damaged writes what can be read\n";
        return 1;
    }
    const imagepak::pak_record* record = imagepak::find_record(pak, path);
    if (record == nullptr) throw imagepak::input_error(archive + ": no record " + path);
    const imagepak::animation frames = imagepak::image_animation(pak, *record);
    const auto ends_with = [&](const char* suffix) {
        const std::string s = suffix;
        return output.size() >= s.size() && output.compare(output.size() - s.size(), s.size(), s) == 0;
    };
    std::vector<std::uint8_t> bytes;
    if (ends_with(".png")) {
        bytes = imagepak::png_strip_bytes(frames);
    } else if (ends_with(".gif")) {
        bytes = imagepak::gif_bytes(frames);
    } else if (ends_with(".frames")) {
        const std::string text = imagepak::format_frames(frames, record->path + " from " + archive);
        bytes.assign(text.begin(), text.end());
    } else {
        throw imagepak::input_error(output + ": the output's name must end in .png, .gif or .frames");
    }
    imagepak::write_file(output, bytes);
    return 0;
}

int check(const std::string& archive) {
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    if (!report(pak)) return 1;
    std::printf("%s: ok, %zu records\n", archive.c_str(), pak.records.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::fputs(help_text, stdout);
        return 0;
    }
    try {
        if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
        if (args.size() == 2 && args[0] == "list") return list(args[1]);
        if (args.size() == 4 && args[0] == "extract") return extract(args[1], args[2], args[3], false);
        if (args.size() == 5 && args[0] == "extract" && args[1] == "--damaged")
            return extract(args[2], args[3], args[4], true);
        if (args.size() == 2 && args[0] == "check") return check(args[1]);
    } catch (const std::exception& e) {
        // input_error for bad input, and whatever the file system or the heap throws.
        std::cerr << "imagepak: " << e.what() << '\n';
        return 1;
    }
    return usage();
}
