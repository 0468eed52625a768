// The table of the outputs' parameters, for the routines that read, check and list
// them (output_parameters.cpp): each row names a parameter, reads its text into the
// settings, spells its value back (so the default --help shows and whether it was given
// both come from output_settings' own initialisers), says what is allowed (a refusal and
// --help say it alike) and belongs to a family, which says the protocols that take it.
// A new kind of output adds its family and its rows to the table.
#pragma once

#include "outputs/output_settings.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

enum class parameter_family { wiring, map, channels, sending, universes, e131, artnet, sync, spi, serial };

constexpr unsigned taken_by(output_protocol protocol) { return 1u << static_cast<unsigned>(protocol); }
constexpr unsigned network_outputs =
    taken_by(output_protocol::ddp) | taken_by(output_protocol::e131) | taken_by(output_protocol::artnet);
constexpr unsigned wired_outputs = taken_by(output_protocol::spi) | taken_by(output_protocol::serial);

struct family_row {
    parameter_family which;
    std::string_view heading; // what --help puts above its parameters
    unsigned takers;          // the protocols that take its parameters, a bit each (taken_by)
    // After "parameter(s) A and B is/are" when an output of another protocol is given
    // one: what this family is for, and why that protocol has none of it; null for "for"
    // and the schemes of the protocols that take it.
    std::string (*refusal)(output_protocol given);
    bool shapes_channels;     // its parameters change the channels a frame becomes
};

struct parameter_row {
    std::string_view name;
    parameter_family belongs;
    std::string_view help; // what it does, for --help
    // Reads the value's text into the settings. False for a value not allowed; the
    // refusal is "parameter NAME is 'VALUE'; allowed: ..." unless set writes its own.
    bool (*set)(output_settings& settings, std::string_view value, std::string& why);
    // The value as a query spells it; empty for one not set (no map, no universe).
    std::string (*spelled)(const output_settings& settings);
    // What may be given, as a refusal and --help both say it.
    std::string (*allowed)();
    std::string_view alias = {}; // another spelling that is taken too
};


// Every family, in the order of parameter_family, and every row, a family's together and
// in the families' order: the order --help lists them and a refusal names them.
std::span<const family_row> parameter_families();
std::span<const parameter_row> parameter_rows();

inline const family_row& family_of(parameter_family which) {
    return parameter_families()[static_cast<std::size_t>(which)];
}

// "a, b or c" (`last` joins the last two).
std::string spoken_list(const std::vector<std::string>& items, std::string_view last = " or ");

} // namespace glowgrid
