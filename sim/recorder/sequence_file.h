// A sequence file (.fseq, version 2.0) written frame by frame: the 32-byte header with
// the channel count, the frame count and the step time, the block index, the variable
// headers a sequencer shows (the media file, empty, and the program that made it), then
// the frames, each channel_count bytes, as they are or in blocks of whole frames
// compressed with zstd. Memory holds one block, however long the recording.
//
// Within the format's limits: at most 255 compressed blocks (the count's 8 bits that
// every reader knows), so a long recording gets longer blocks, planned from the frames
// it is to hold; a frame count and block lengths of 32 bits.
#pragma once

#include "host_io/output_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glowgrid {

struct sequence_format {
    std::uint32_t channel_count = 0;  // bytes per frame
    std::uint32_t planned_frames = 0; // how many frames the recording is to hold (fewer when cut short)
    int step_ms = 43;                 // a frame's time, whole milliseconds
    bool compressed = true;
    std::string producer;             // who made it, for the 'sp' variable header
};

class sequence_file {
public:
    // Opens `target` through output_file (a temporary name beside it until finish); it
    // must be a regular file or a new name, as the header is written last. False with
    // one line.
    bool open(const std::string& target, const sequence_format& format, std::string& why);

    // Adds one frame of channel_count bytes. False with one line when it cannot be written.
    bool add(std::span<const std::uint8_t> frame, std::string& why);

    // Writes the last block and the header with the frames added, and renames the file
    // into place.
    bool finish(std::string& why);

    // Removes the temporary file; the target stays as it was.
    void abandon() { file_.abandon(); }

private:
    bool write_block(std::string& why);
    std::vector<std::uint8_t> header_bytes(std::size_t blocks) const;

    sequence_format format_;
    output_file file_;
    std::uint32_t frames_per_block_ = 1;
    std::size_t reserved_blocks_ = 0;  // index entries the data starts after
    std::uint32_t frames_ = 0;         // added so far
    std::vector<std::uint8_t> block_;  // frames not yet written
    std::vector<std::uint8_t> packed_; // a block compressed
    struct block_entry {
        std::uint32_t first_frame;
        std::uint32_t length;
    };
    std::vector<block_entry> blocks_;
    std::uint64_t unique_id_ = 0;
};

} // namespace glowgrid
