// The archive of a show: the roster's portraits, each an image record named by the
// person's nickname, and, for a show played at run time, the content record with its
// words (show/archive/content_record.h), so that one file carries the whole show.
#pragma once

#include "content_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace content {

enum class with_words : bool { no, yes };

// The archive's bytes, read back as the show would before they are handed on. Throws
// imagepak::input_error when they do not read back cleanly.
std::vector<std::uint8_t> show_archive(const show_content& show, with_words words, const std::string& name);

} // namespace content
