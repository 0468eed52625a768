// imagepak: builds, lists, extracts from and checks the show's image archives, and
// converts animations between its three file kinds.
#include "animation_file.h"
#include "output_file.h"
#include "pak_reader.h"
#include "pak_writer.h"
#include "roster_check.h"
#include "show_archive.h"

#include "host_io/command_line.h"
#include "host_io/data_folder.h"
#include "host_io/output_file.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The input formats, after the commands in --help.
constexpr const char* formats_text = R"(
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

Outputs: a file is written under a temporary name beside it and renamed into place only
when complete (a symlink is followed and the file it names replaced); a device, a FIFO
or "-" (standard output) is written straight.

Exit status: 0 on success, 1 when the input or the archive has a problem, 2 for a
wrong command line, 5 when an output cannot be written.
)";

// Prints the problems on standard error; true when there were none.
bool report(const imagepak::pak_contents& pak) {
    // The lines cover what the loader refuses and also what it only passes over, so a single image
    // without frames is enough to make the result false and stop a build.
    for (const std::string& line : pak.problems) std::cerr << line << '\n';
    return pak.problems.empty();
}

// Packs the tree in memory, reads the packed bytes back through the show's loader and writes them
// only when that finds no problem. Failures leave as exceptions, which main turns into an exit
// status.
int build(const std::string& folder, const std::string& archive) {
    const std::vector<std::uint8_t> bytes = imagepak::pak_bytes(imagepak::read_tree(folder));
    // Read the result back as the show would before it replaces anything.
    const imagepak::pak_contents pak = imagepak::read_pak(bytes, archive);
    // The problem lines are already on standard error here. Throwing before write_file leaves an
    // archive that stands at the path untouched.
    if (!report(pak)) throw imagepak::input_error(archive + ": the archive written does not read back cleanly");
    // These are the very bytes that were read back, not a second packing of the folder, so the
    // check above holds for what is written.
    imagepak::write_file(archive, bytes);
    std::size_t images = 0;
    // The records form one flat list, so images inside folders are counted along with those at the
    // root.
    for (const auto& record : pak.records) images += record.type == imagepak::type_image ? 1 : 0;
    // With the archive on standard output, the summary goes to standard error.
    std::fprintf(archive == "-" ? stderr : stdout,
                 "imagepak: wrote %s: %zu records, %zu images, %zu bytes (data block %u bytes)\n", archive.c_str(),
                pak.records.size(), images, bytes.size(), pak.data_size);
    return 0;
}

// Prints the tree of whatever loaded, even when it has problems, and the problems after it; any
// problem makes the status 1. An archive that does not load prints its problems alone.
int list(const std::string& archive) {
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    if (pak.loaded) {
        std::printf("%s: %zu bytes, directory %u bytes, data block %u bytes\n", archive.c_str(), pak.file_size,
                    pak.directory_size, pak.data_size);
        // One slot per record, indexed as pak.records is, because a parent is such an index; the
        // slots of records that are not folders stay 0.
        std::vector<std::size_t> children(pak.records.size()); // records directly in each folder
        // Records at the root have parent -1 and must be skipped: cast to std::size_t it would
        // index far outside the vector.
        for (const imagepak::pak_record& r : pak.records)
            if (r.parent >= 0) ++children[static_cast<std::size_t>(r.parent)];
        // Directory order puts a folder before its contents, so one straight pass with indentation
        // by depth prints the tree without recursion.
        for (const imagepak::pak_record& r : pak.records) {
            const std::string indent(2 * r.depth, ' ');
            std::string details;
            if (r.type == imagepak::type_folder) {
                // The distance from the first record gives this record's index. It works only
                // while r is a reference into pak.records; a loop over copies would break it.
                const std::size_t count = children[static_cast<std::size_t>(&r - pak.records.data())];
                details = std::to_string(count) + (count == 1 ? " record" : " records");
            } else if (r.type == imagepak::type_image && r.image_ok) {
                // The reader fills in the frame count, size and pixel offset only when it sets
                // image_ok, so this branch has to test the flag before showing them.
                details = std::to_string(r.width) + " x " + std::to_string(r.height) + ", " +
                          std::to_string(r.frame_count) + (r.frame_count == 1 ? " frame" : " frames") +
                          ", pixels at " + std::to_string(r.pixel_offset);
            } else if (r.type == imagepak::type_image) {
                // Without image_ok those fields are still zero, and printing them would look like
                // real values.
                details = "(header not trusted)";
            } else {
                // The payload is what follows the name, so this number is smaller than the record
                // size in the second column, which counts the whole record.
                details = std::to_string(r.payload.size()) + " payload bytes";
            }
            const std::string type = r.type == imagepak::type_folder  ? "folder"
                                     : r.type == imagepak::type_image ? "image"
                                                                      : "type " + std::to_string(r.type);
            // The name column gives up what the indent takes, so the details line up: at depth 2
            // the indent is 4 and the name is padded to 20. From depth 12 the indent is 24 or more
            // and the width is set to 0, since the unsigned subtraction would wrap around beyond
            // that. Longer names are not cut; they push the details to the right.
            std::printf("%-8s %8u  %s%-*s  %s\n", type.c_str(), r.size, indent.c_str(),
                        static_cast<int>(24 > indent.size() ? 24 - indent.size() : 0),
                        (imagepak::listed_name(r.name) + (r.type == imagepak::type_folder ? "\\" : "")).c_str(),
                        details.c_str());
        }
    }
    return report(pak) ? 0 : 1;
}

// Writes one image of the archive as an animation file. Problems stop it with status 1 unless the
// archive loaded and damaged is set; a bad path, image or output name throws before the output is
// opened.
int extract(const std::string& archive, const std::string& path, const std::string& output, bool damaged) {
    const imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    // A damaged archive is said so, as check says it; what it holds is written only on request.
    if (!report(pak) && (!pak.loaded || !damaged)) {
        // The hint about --damaged is given only when something loaded, because the flag cannot
        // help with an archive that yields no records.
        if (pak.loaded)
            std::cerr << "imagepak: " << archive
                      << ": not extracting from a damaged archive; --damaged writes what can be read\n";
        return 1;
    }
    // The pointer leads into pak.records, so pak has to stay alive and unchanged until the last
    // use of record below.
    const imagepak::pak_record* record = imagepak::find_record(pak, path);
    if (record == nullptr) throw imagepak::input_error(glowgrid::printable_argument(archive + ": no record " + path));
    // Throws input_error for a folder, for an image whose header is not trusted and for one the
    // show would not play; --damaged does not lift these conditions.
    const imagepak::animation frames = imagepak::image_animation(pak, *record);
    // The extension is tested here because the OUTPUT option, unlike the names given to convert,
    // has no validator. A wrong one therefore ends as an input_error with status 1.
    const std::optional<imagepak::animation_kind> kind = imagepak::animation_kind_of(output);
    if (!kind)
        throw imagepak::input_error(glowgrid::printable_argument(output) + ": the output's name must end in " +
                                    imagepak::animation_extensions);
    imagepak::write_file(output, imagepak::animation_file_bytes(frames, *kind, record->path + " from " + archive));
    // With --damaged this is reached after problems were printed too, so status 0 then means only
    // that the output was written.
    return 0;
}

// Reads the whole input, encodes it in memory and only then opens the output, so a failure in
// either earlier step leaves the output path untouched.
int convert(const std::string& input, const std::string& output) {
    // The command line has checked both names, so both kinds are known.
    const imagepak::animation frames = imagepak::read_animation_file(input, *imagepak::animation_kind_of(input));
    const std::vector<std::uint8_t> bytes =
        imagepak::animation_file_bytes(frames, *imagepak::animation_kind_of(output), "converted from " + input);
    imagepak::write_file(output, bytes);
    // The count is in ticks, not drawings: a frame under "hold 3" is stored three times and adds
    // 3.
    std::printf("imagepak: wrote %s: %zu %s\n", glowgrid::printable_argument(output).c_str(), frames.frame_count(),
                frames.frame_count() == 1 ? "tick" : "ticks");
    return 0;
}

// The archive of a show of one's own, as glowgrid --show plays it, for another host to
// hand the show library through SHOWCORE_ARCHIVE; every problem of the content file first.
int pack_show(const std::string& content, const std::string& archive) {
    // The fonts come from the program's data folder, not from beside the content file.
    const content::packed_show show =
        content::pack_show(content, std::filesystem::path(glowgrid::data_folder()) / "fonts");
    for (const std::string& line : show.problems) std::cerr << line << '\n';
    // The archive is written only for a content file without a single problem, so a mistake never
    // replaces an earlier archive.
    if (!show.problems.empty()) return 1;
    imagepak::write_file(archive, show.archive);
    std::fprintf(archive == "-" ? stderr : stdout, "imagepak: wrote %s: the show of %s, %zu bytes\n",
                 glowgrid::printable_argument(archive).c_str(), glowgrid::printable_argument(content).c_str(),
                 show.archive.size());
    return 0;
}

// Gathers the loader's, the reader's and the roster's problems in one list, so that a single
// report prints them all and decides the status.
int check(const std::string& archive) {
    imagepak::pak_contents pak = imagepak::read_pak_file(archive);
    // This runs whether or not the archive loaded, and pak is not const because the lines are
    // added to its own list.
    for (std::string& line : imagepak::roster_problems(pak, archive)) pak.problems.push_back(std::move(line));
    if (!report(pak)) return 1;
    std::printf("%s: ok, %zu records\n", archive.c_str(), pak.records.size());
    return 0;
}

} // namespace

// Binds each subcommand's arguments to local variables, parses the command line and runs the
// chosen command. A command returns its status when it has already printed the problems, and
// throws for the other failures, which are printed and given a status here.
int main(int argc, char** argv) {
    // A closed pipe on standard output shows as a failed write, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    // CLI11 keeps references to these variables and fills them during the parse, so they must
    // outlive it. Subcommands can share them, as extract and convert share output, because only
    // one is run.
    std::string folder;
    std::string archive;
    std::string path;
    std::string output;
    bool damaged = false;
    CLI::App app{"Builds, lists, extracts from and checks the show's image archives, and converts animations "
                 "between .frames text, PNG strips and GIFs.",
                 "imagepak"};
    // Exactly one subcommand is accepted; none, or two at once, is a parse error.
    app.require_subcommand(1);
    // The std::string around formats_text is needed, since a string literal and a plain character
    // pointer cannot be joined with +.
    app.footer(
        "\nExamples, run in the run directory (the shipped archive holds the portraits at its root):\n"
        "  imagepak list data/images.pak\n"
        "  imagepak extract data/images.pak Bogi Bogi.gif\n"
        "  imagepak build my_portraits data/images.pak\n"
        "  imagepak convert Dani.gif Dani.frames\n"
        "  imagepak show ~/myshow/show.toml ~/myshow.pak\n" +
        std::string(formats_text));
    CLI::App* build_command = app.add_subcommand("build", "Writes an archive from a folder tree");
    build_command->footer(
        "\nEvery sub-folder becomes a folder record, every .frames, .png or .gif file an image record\n"
        "named by the file name without its extension (names are byte strings; a backslash is\n"
        "not allowed). Hidden files are passed over, other files are passed over with a note.\n"
        "The archive is read back as the show would before it is put in place.\n" +
        std::string(formats_text));
    build_command->add_option("FOLDER", folder, "The folder tree to pack")->required();
    build_command->add_option("ARCHIVE", archive, "The archive to write (\"-\": standard output)")->required();
    CLI::App* list_command =
        app.add_subcommand("list", "Prints the record tree with types, sizes, frame counts and frame sizes");
    list_command->footer("\nName bytes outside printable ASCII, and the backslash, are shown as \\xNN.\n" +
                         std::string(formats_text));
    list_command->add_option("ARCHIVE", archive, "The archive to read")->required();
    CLI::App* extract_command = app.add_subcommand(
        "extract", "Writes one image back out: a PNG strip, a looping GIF or a .frames text");
    extract_command->footer(
        "\nThe output's extension chooses its kind. PATH names records separated by backslashes or\n"
        "slashes. The shipped data/images.pak holds the portraits at its root, so:\n"
        "  imagepak extract data/images.pak Bogi Bogi.gif\n"
        "From an archive with problems (those check reports, printed first) nothing is written\n"
        "unless --damaged asks for what can be read (a broken stream reads as dark pixels).\n" +
        std::string(formats_text));
    extract_command->add_flag("--damaged", damaged, "Write what can be read from a damaged archive");
    // Positional arguments are filled in the order they are added, so these three calls fix the
    // order ARCHIVE PATH OUTPUT.
    extract_command->add_option("ARCHIVE", archive, "The archive to read")->required();
    extract_command->add_option("PATH", path, "The image's path in the archive, e.g. Bogi")->required();
    extract_command->add_option("OUTPUT", output, "output.png, output.gif or output.frames")->required();
    CLI::App* check_command = app.add_subcommand(
        "check", "Reports every problem the show would print for the archive, one line each");
    check_command->footer(
        "\nReads the archive through the show's own loader and reports every problem it prints,\n"
        "then what the show passes over in silence (names no lookup reaches, a name taken twice\n"
        "in a folder, images without frames or not of 576-pixel frames) and every person of its\n"
        "show without a portrait (the people of its content record, or without one those of the\n"
        "built-in show), one line each on standard error, and exits with status 1 when there is any.\n" +
        std::string(formats_text));
    check_command->add_option("ARCHIVE", archive, "The archive to read")->required();
    std::string input;
    CLI::App* convert_command = app.add_subcommand(
        "convert", "Converts one animation between .frames text, a PNG strip and an animated GIF");
    convert_command->footer(
        "\nThe extensions choose the kinds, in either direction:\n"
        "  imagepak convert Dani.gif Dani.frames     a GIF or PNG strip to text to touch up\n"
        "  imagepak convert Dani.frames Dani.gif     and back, to look at\n"
        "Every frame lasts as long in the output as in the input: a .frames \"hold N\" becomes\n"
        "a GIF frame of N ticks (N x 42 ms) and N frames of a PNG strip, and back.\n" +
        std::string(formats_text));
    // A CLI11 validator accepts by returning an empty string and refuses by returning the message;
    // the text after the function is the type shown in the help.
    const CLI::Validator animation_name(
        [](std::string& name) -> std::string {
            if (imagepak::animation_kind_of(name)) return {};
            return "'" + name + "' does not end in " + imagepak::animation_extensions;
        },
        "NAME.frames|.png|.gif");
    // This check and the one on OUT are what allow convert to dereference animation_kind_of
    // without a test; without them an unknown extension would dereference an empty optional.
    convert_command->add_option("IN", input, "The animation to read")->required()->check(animation_name);
    convert_command->add_option("OUT", output, "The file to write")->required()->check(animation_name);
    std::string content;
    CLI::App* show_command = app.add_subcommand(
        "show", "Writes the archive of a show of one's own: a content file's words and portraits in one file");
    show_command->footer(
        "\nThe content file is checked as glowgrid --show checks it (every mistake one line,\n"
        "FILE:LINE:COLUMN: what is wrong, and status 1). A host hands the archive to the show\n"
        "library with the environment variable SHOWCORE_ARCHIVE=ARCHIVE:\n"
        "  imagepak show ~/myshow/show.toml ~/myshow.pak\n" +
        std::string(formats_text));
    show_command->add_option("CONTENT", content, "The content file, e.g. a copy of the example show")->required();
    show_command->add_option("ARCHIVE", archive, "The archive to write (\"-\": standard output)")->required();
    // A status coming back means the program ends here, before any command has run or any file was
    // touched by one.
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    int status = 0;
    try {
        // A subcommand converts to true when it was given on the command line, so just one of
        // these six tests succeeds.
        if (*build_command) status = build(folder, archive);
        if (*list_command) status = list(archive);
        if (*extract_command) status = extract(archive, path, output, damaged);
        if (*check_command) status = check(archive);
        if (*convert_command) status = convert(input, output);
        if (*show_command) status = pack_show(content, archive);
    } catch (const imagepak::output_error& e) {
        // This handler has to stand before the one for std::exception: output_error derives from
        // std::runtime_error, and the general handler would turn it into status 1.
        std::cerr << "imagepak: " << e.what() << '\n';
        return glowgrid::write_failed_status;
    } catch (const std::exception& e) {
        // input_error for bad input, and whatever the file system or the heap throws.
        std::cerr << "imagepak: " << e.what() << '\n';
        return 1;
    }
    // Standard output is closed last so that a late write failure still counts. Such a failure
    // outranks the command's own status, even a 1.
    return glowgrid::close_standard_output("imagepak") ? status : glowgrid::write_failed_status;
}
