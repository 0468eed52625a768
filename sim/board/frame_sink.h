// Where a recording's frames go, chosen by the file name: an .mp4 or .webm video (frames
// piped to Debian's ffmpeg program), an animated .gif (written frame by frame through
// giflib, gif_sink.h), or a folder of numbered PNGs.
// Everything is written under a temporary name beside the target and renamed into place
// by finish, so the target is only ever a complete recording or absent (a video to a
// device or a FIFO is written straight, through output_file).
#pragma once

#include "host_io/output_file.h"
#include "host_io/rgb_image.h"
#include "recorder/recording_name.h"

#include <memory>
#include <string>

namespace glowgrid {

class frame_sink {
public:
    virtual ~frame_sink() = default;
    // Adds one frame (all frames have the size the sink was opened with).
    virtual bool write(const rgb_image& frame, std::string& why) = 0;
    // Completes the recording and renames it to its target.
    virtual bool finish(std::string& why) = 0;
    // Removes everything written so far; the target stays untouched.
    virtual void abandon() = 0;
};

// Opens a sink for `file` with frames of width × height at one frame per 42 ms (even
// sides for the videos).
std::unique_ptr<frame_sink> open_frame_sink(const std::string& file, int width, int height, std::string& why);

} // namespace glowgrid
