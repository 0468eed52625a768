// What a recording's file name says: its kind, and (through output_file.h) the temporary
// name it is written under until it is complete. Checked by the command line before
// anything is opened.
#pragma once

#include "host_io/output_file.h"

#include <string>

namespace glowgrid {

enum class recording_kind { mp4, webm, gif, png_folder, sequence };

// The kind of recording a file name asks for: by its extension (.mp4, .webm, .gif,
// .fseq for a sequence of the outputs' channels, in any case), a folder for a name
// without one. False with a reason for other extensions.
bool recording_kind_of(const std::string& file, recording_kind& kind, std::string& why);

} // namespace glowgrid
