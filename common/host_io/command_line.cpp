/*
 * Turns the outcome of a CLI11 parse into leave to go on or an exit status. CLI11 reports help,
 * version and errors alike by throwing, so the exception's own exit code tells them apart. Error
 * text is escaped before it is printed.
 */
#include "host_io/command_line.h"

#include "host_io/output_file.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace glowgrid {

std::optional<int> parse_command_line(CLI::App& app, int argc, const char* const* argv) {
    const std::string name = app.get_name();
    app.set_version_flag("--version", name + " (glowgrid) " + version, "Print the version and exit");
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            // --help or --version: the text goes to standard output, whose write is checked.
            app.exit(e, std::cout, std::cerr);
            // Flushed before the close, so that a failed write shows in the stream state tested
            // next.
            std::cout.flush();
            return close_standard_output(name.c_str()) && std::cout.good() ? 0 : write_failed_status;
        }
        // CLI11's words hold no control characters or backslashes; the arguments it echoes may.
        const std::string line = printable_argument(e.what());
        std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), line.c_str(), name.c_str());
        return command_line_status;
    }
}

std::string printable_argument(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // pass the test for control characters.
        const auto byte = static_cast<unsigned char>(c);
        // A newline becomes \x0A; a typed backslash becomes \x5C, so it cannot pass for an escape.
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

CLI::Validator number_from(double low, double high) {
    char range[80];
    std::snprintf(range, sizeof range, "a number from %.10g to %.10g", low, high);
    const std::string description = range;
    return CLI::Validator(
        [low, high, description](std::string& text) -> std::string {
            double value = 0;
            // NaN compares false with both bounds, so only the finite test stops it.
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < low || value > high)
                return "needs " + description + ", not '" + text + "'";
            return {};
        },
        description);
}

} // namespace glowgrid
