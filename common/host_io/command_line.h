// Our programs' command lines, read with CLI11: one front door, so every program's
// refusals read alike. Every program answers --help and --version on standard output
// with status 0 (either wins over what follows it), and refuses an unknown option, a
// bad value or a contradiction with one line on standard error, "NAME: REASON (see NAME
// --help)", and status 2. The reasons are CLI11's own words, or a validator's.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glowgrid {

// The project's version, as the package carries it: the one every program prints.
extern const char* const version;

// What `NAME --version` prints: "NAME (glowgrid) VERSION", or "glowgrid VERSION" for
// glowgrid itself.
std::string version_line(const std::string& program);

// What reading a command line came to, when the program is not to go on.
struct command_line_answer {
    int status;       // 0: --help or --version was asked for; bad_options: refused
    std::string text; // the help or version text, or the reason (one line, printable)
};

// Adds --version to `app`, makes --help and --version win, and reads `arguments` (those
// after the program's name). Nothing when the program should go on.
std::optional<command_line_answer> read_command_line(CLI::App& app, std::vector<std::string> arguments);

// A refusal of the program's own, for what CLI11 cannot check.
command_line_answer refusal(std::string_view reason);

// Gives the answer as the program's: the text on standard output (the write checked:
// E_FAIL and one line when it fails), or the reason on standard error in the form
// above. The exit status.
int give_answer(const std::string& program, const command_line_answer& answer);

// read_command_line, then give_answer: nothing when the program should go on,
// otherwise its exit status.
std::optional<int> parse_command_line(CLI::App& app, int argc, const char* const* argv);

// `text` from the command line made safe to echo inside a one-line message: control
// characters, DEL and the backslash become \xNN; every other byte (UTF-8 names too)
// stays as it is.
std::string printable_argument(std::string_view text);

// A check for a number option: finite and from `low` to `high`, so "nan" and "inf" are
// refused as well.
CLI::Validator number_from(double low, double high);

// A check by `reason_against`, which gives what is wrong with a value ("needs ...") or
// nothing when it is fine; `description` is what the help calls the value.
CLI::Validator checked_by(std::string description, std::function<std::string(const std::string&)> reason_against);

} // namespace glowgrid
