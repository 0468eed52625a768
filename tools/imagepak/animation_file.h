// Animation files of imagepak's three kinds, told apart by the name's extension (in any
// case): .frames text, a PNG strip and an animated GIF. The one place that maps a name
// to its reader and writer, for build, extract and convert alike.
#pragma once

#include "animation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imagepak {

enum class animation_kind : std::uint8_t { frames, png, gif };

// The kind a file name's extension gives, or nullopt for any other name.
std::optional<animation_kind> animation_kind_of(std::string_view name);

// What a name must end in, for messages: ".frames, .png or .gif".
inline constexpr const char* animation_extensions = ".frames, .png or .gif";

// The animation in the file at `path`, read as `kind` within the input limits. Throws
// input_error naming the file (and line) for anything it cannot use.
animation read_animation_file(const std::string& path, animation_kind kind);

// The file's bytes for `frames` as `kind`: a .frames text with `comment` as its first
// comment line and a run of equal frames as one frame with "hold N"; a PNG strip with
// every tick's frame; a looping GIF whose run of equal frames is one frame with a delay
// of N ticks of 42 ms. Each reads back as the same frames.
std::vector<std::uint8_t> animation_file_bytes(const animation& frames, animation_kind kind, std::string_view comment);

} // namespace imagepak
