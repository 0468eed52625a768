/*
 * Settles which channel layouts a sequence recording follows, from the query after its file name
 * or from a config file's outputs. Query parameters go through the network outputs' own setter one
 * at a time, then the resulting layout is validated as a whole. Reading the name resets the
 * settings while taking layouts from outputs appends to them, so the name has to be read first
 * when both are used.
 */
#include "recorder/sequence_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace glowgrid {
namespace {

// The output parameters that shape the channels, and the file's own compression.
std::string allowed_parameters() {
    std::string list;
    for (const std::string_view name : output_parameter_names())
        if (shapes_channels(name)) list += std::string(name) + ", ";
    return list + "compression";
}

bool ends_in_fseq(std::string_view name) {
    constexpr std::string_view extension = ".fseq";
    // A bare ".fseq" is refused: at least one character must come before the extension.
    if (name.size() <= extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    // Only the name's side is lowered, as the extension is already in small letters. The cast
    // matters because tolower is undefined for negative char values.
    return std::equal(tail.begin(), tail.end(), extension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

bool is_sequence_name(const std::string& file) { return ends_in_fseq(std::string_view(file).substr(0, file.find('?'))); }

bool read_sequence_name(std::string& file, sequence_settings& settings, std::string& why) {
    settings = {};
    const auto question = file.find('?');
    // Without a query the defaults stand: no layouts, and compression on.
    if (question == std::string::npos) return true;
    const std::string query = file.substr(question + 1);
    // The query was copied first, since this cuts it off; from here on file is the bare name, used
    // in messages and as the layout's url.
    file.resize(question);
    // A layout of the network outputs' own kind, checked by their rules.
    output_settings layout;
    layout.host = "sequence";
    bool shaped = false;
    const auto take = [&](std::string_view name, std::string_view value, std::string& fault) {
        if (name != "compression" && !shapes_channels(name)) {
            fault = "parameter " + std::string(name) + " is not a sequence file's; allowed: " + allowed_parameters();
            return false;
        }
        // Only a layout parameter sets shaped. With "?compression=none" layouts stays empty, so no
        // layout counts as given, while "?tiles=3x3" adds one.
        if (name != "compression") {
            shaped = true;
            return set_output_parameter(layout, name, value, fault);
        }
        if (value != "zstd" && value != "none") {
            fault = "parameter compression is '" + std::string(value) +
                    "'; allowed: zstd (blocks of frames compressed) or none (for players that read only plain "
                    "frames)";
            return false;
        }
        settings.compressed = value == "zstd";
        return true;
    };
    // Validation runs only once every parameter has been taken, so why holds the message of
    // whichever step failed first.
    if (!read_query(query, take, why) || !validate_output_settings(layout, why)) {
        why = "--record " + file + ": " + why;
        return false;
    }
    if (shaped) {
        layout.url = file;
        settings.layouts.push_back(layout);
    }
    return true;
}

bool sequence_layouts_of(const std::vector<output_settings>& outputs, const std::string& config_file,
                         sequence_settings& settings, std::string& why) {
    for (const output_settings& out : outputs)
        if (out.protocol != output_protocol::raw) settings.layouts.push_back(out);
    if (!settings.layouts.empty()) return true;
    why = config_file + " has no network output for the sequence's channels to follow; give the layout on the file "
                        "name instead, as in --record 'show.fseq?tiles=3x3&zigzag=yes'";
    return false;
}

} // namespace glowgrid
