/*
 * Turns a checked show into the bytes of one archive. pack_show reads the fonts first, because the
 * content is checked against them, then passes the show to show_archive, which sorts the records,
 * serialises them and parses the result again. Standard exceptions on that path become problem
 * lines in the result.
 */
#include "show_archive.h"

#include "imagepak/pak_reader.h"
#include "imagepak/pak_writer.h"

#include "archive/content_record.h"

#include <algorithm>

namespace content {
namespace {

// The zero byte is the only separator, so an empty text still takes one byte and keeps its place;
// "12.B" takes five.
void put_string(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// No count of people is stored: five strings come first, then three per person, so two people give
// eleven.
std::vector<std::uint8_t> content_payload(const show_content& show) {
    std::vector<std::uint8_t> payload;
    put_string(payload, show.label);
    for (const std::string& text : show.texts) put_string(payload, text);
    for (const person& p : show.people) {
        put_string(payload, p.full_name);
        put_string(payload, p.display_name);
        put_string(payload, p.nickname);
    }
    return payload;
}

} // namespace

packed_show pack_show(const std::filesystem::path& content_file, const std::filesystem::path& fonts_folder) {
    packed_show result;
    try {
        const font_repertoire fonts = read_fonts(fonts_folder / "small_font.txt", fonts_folder / "large_font.txt");
        const show_content show = read_content(content_file, fonts);
        result.archive = show_archive(show, with_words::yes, content_file.string());
    } catch (const content_error& e) {
        // This handler must precede the general one, which would also match content_error and join
        // its problems into one string.
        result.problems = e.problems;
    } catch (const std::exception& e) {
        result.problems = {e.what()};
    }
    return result;
}

std::vector<std::uint8_t> show_archive(const show_content& show, with_words words, const std::string& name) {
    std::vector<imagepak::pak_entry> root;
    for (const person& p : show.people) root.push_back({show::record_image, p.nickname, {}, p.frames, {}});
    if (words == with_words::yes)
        root.push_back({show::record_content, show::content_record_name, {}, {}, content_payload(show)});
    // In byte order of the names, as imagepak build lays out a folder.
    std::sort(root.begin(), root.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::uint8_t> bytes = imagepak::pak_bytes(root);
    const imagepak::pak_contents pak = imagepak::read_pak(bytes, name);
    if (!pak.problems.empty()) throw imagepak::input_error(pak.problems.front());
    return bytes;
}

} // namespace content
