// Our programs' command lines, read with CLI11. Every program answers --help and
// --version on standard output with status 0, and refuses an unknown option or a bad
// value with one line on standard error and status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace glowgrid {

// The version every program of ours prints.
inline constexpr const char* version = "1.0";

// The status of a command line that cannot be understood.
inline constexpr int command_line_status = 2;

// Adds --version to `app` and reads the arguments. Returns nullopt when the program
// should go on, otherwise its exit status: 0 once --help or --version has been written
// (the write checked), 2 once the one-line reason is on standard error.
std::optional<int> parse_command_line(CLI::App& app, int argc, const char* const* argv);

// `text` from the command line made safe to echo inside a one-line message: control
// characters, DEL and the backslash become \xNN; every other byte (UTF-8 names too)
// stays as it is.
std::string printable_argument(std::string_view text);

// A check for a number option: finite and from `low` to `high`, so "nan" and "inf" are
// refused as well.
CLI::Validator number_from(double low, double high);

} // namespace glowgrid
