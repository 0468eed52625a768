/*
 * Picks an animation's format from its file name and routes reading and writing through that
 * choice. Callers pass the kind in, and the read and write functions go by it alone, without
 * looking at the extension again.
 */
#include "animation_file.h"

#include "frames_text.h"
#include "input_file.h"
#include "picture_files.h"

#include <algorithm>
#include <cctype>

namespace imagepak {

std::optional<animation_kind> animation_kind_of(std::string_view name) {
    // The extension of the last part of the path; a name that starts with its only dot
    // (".png") has none.
    const std::size_t slash = name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // The last dot counts: "a.b.PNG" gives ".png", while "x.gif/strip" has no dot after the slash
    // and gives nullopt.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string extension(file.substr(dot));
    // The unsigned char parameter keeps bytes above 0x7F from reaching tolower as negative values,
    // which it does not accept.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".frames") return animation_kind::frames;
    if (extension == ".png") return animation_kind::png;
    if (extension == ".gif") return animation_kind::gif;
    return std::nullopt;
}

animation read_animation_file(const std::string& path, animation_kind kind) {
    const std::vector<std::uint8_t> bytes = read_input_file(path);
    switch (kind) {
    case animation_kind::png:
        return read_png_strip(bytes, path);
    case animation_kind::gif:
        return read_gif(bytes, path);
    case animation_kind::frames:
        break;
    }
    // The view borrows from bytes, which lives until the parser has returned.
    return parse_frames({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, path);
}

std::vector<std::uint8_t> animation_file_bytes(const animation& frames, animation_kind kind, std::string_view comment) {
    // Only the .frames text carries the comment; the PNG and GIF writers are not given it.
    switch (kind) {
    case animation_kind::png:
        return png_strip_bytes(frames);
    case animation_kind::gif:
        return gif_bytes(frames);
    case animation_kind::frames:
        break;
    }
    const std::string text = format_frames(frames, comment);
    return {text.begin(), text.end()};
}

} // namespace imagepak
