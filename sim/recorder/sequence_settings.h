// What a sequence file (.fseq) recording holds: whose channel layout its frames follow
// and how its frames are stored. The layout is a network output's, by the same
// parameters and rules: a board that plays glowgrid's E1.31 plays the sequence the same.
#pragma once

#include "outputs/output_settings.h"

#include <string>
#include <vector>

namespace glowgrid {

struct sequence_settings {
    // The channels of each, one layout after the other, in every frame; empty: one with
    // the network outputs' defaults.
    std::vector<output_settings> layouts;
    bool compressed = true; // blocks of frames compressed with zstd; false: the frames as they are
};

// Whether a recording's name (before any '?') asks for a sequence file: it ends in
// .fseq, in any case.
bool is_sequence_name(const std::string& file);

// For a sequence file's name, takes the parameters after its '?' off `file` into
// `settings`: the wiring, channel and level parameters of the network outputs (first,
// runs, zigzag, rotate, mirror, tiles, tile-first, tile-runs, tile-zigzag, map,
// channels, colour, order, gamma, brightness, current-limit, channel-ma) and
// compression=zstd|none. False with one line naming the parameter and what is allowed.
bool read_sequence_name(std::string& file, sequence_settings& settings, std::string& why);

// The layouts a sequence takes from a config file's outputs: every network output's,
// in the file's order. False with one line when the file has none.
bool sequence_layouts_of(const std::vector<output_settings>& outputs, const std::string& config_file,
                         sequence_settings& settings, std::string& why);

} // namespace glowgrid
