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

// A content file read, checked and packed with its words for playing at run time: the
// archive, or every problem, one line each ("FILE:LINE:COLUMN: what is wrong").
struct packed_show {
    std::vector<std::uint8_t> archive;
    std::vector<std::string> problems;
};

// Packs `content_file`, checked against the fonts' text art in `fonts_folder`
// (small_font.txt and large_font.txt).
packed_show pack_show(const std::filesystem::path& content_file, const std::filesystem::path& fonts_folder);

} // namespace content
