/*
 * Maps a file name's extension to the kind of recording, without looking at the disk.
 */
#include "recorder/recording_name.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace glowgrid {
namespace {

namespace fs = std::filesystem;

// The dot stays in the result: "Show.MP4" gives ".mp4". The lambda takes unsigned char because
// tolower is undefined for negative values.
std::string lower_extension(const std::string& file) {
    std::string extension = fs::path(file).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

// `kind` is left as it was on false. A name ending in a bare dot has the extension ".", not an
// empty one, so it is refused rather than taken as a folder.
bool recording_kind_of(const std::string& file, recording_kind& kind, std::string& why) {
    const std::string extension = lower_extension(file);
    if (extension == ".mp4") kind = recording_kind::mp4;
    else if (extension == ".webm") kind = recording_kind::webm;
    else if (extension == ".gif") kind = recording_kind::gif;
    else if (extension == ".fseq") kind = recording_kind::sequence;
    else if (extension.empty()) kind = recording_kind::png_folder;
    else {
        why = "cannot record to '" + extension +
              "' files: use .mp4, .webm, .gif, .fseq (a sequence for LED players) or a folder name without an extension";
        return false;
    }
    return true;
}

} // namespace glowgrid
