#include "host_io/command_line.h"

#include "host_io/exit_status.h"
#include "host_io/output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace glowgrid {

const char* const version = GLOWGRID_VERSION;

std::string version_line(const std::string& program) {
    return program == "glowgrid" ? program + " " + version : program + " (glowgrid) " + version;
}

std::optional<command_line_answer> read_command_line(CLI::App& app, std::vector<std::string> arguments) {
    // Both flags act as soon as they are read, before any value is checked, so that
    // nothing given with them keeps the answer back. A subcommand keeps CLI11's own.
    app.set_help_flag();
    app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); }, "Print this help message and exit")
        ->trigger_on_parse();
    app.set_version_flag("--version", version_line(app.get_name()), "Print the version and exit")->trigger_on_parse();
    // CLI11 reads a list of arguments from its back.
    std::reverse(arguments.begin(), arguments.end());
    try {
        app.parse(arguments);
        return std::nullopt;
    } catch (const CLI::Success& asked) {
        std::ostringstream out, err;
        app.exit(asked, out, err);
        return command_line_answer{0, out.str()};
    } catch (const CLI::ParseError& e) {
        return refusal(e.what());
    }
}

command_line_answer refusal(std::string_view reason) { return {bad_options, printable_argument(reason)}; }

int give_answer(const std::string& program, const command_line_answer& answer) {
    if (answer.status != 0) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), answer.text.c_str(), program.c_str());
        return answer.status;
    }
    const bool written = std::fputs(answer.text.c_str(), stdout) >= 0;
    return close_standard_output(program.c_str()) && written ? 0 : e_fail;
}

std::optional<int> parse_command_line(CLI::App& app, int argc, const char* const* argv) {
    const std::optional<command_line_answer> answer = read_command_line(app, {argv + 1, argv + argc});
    if (!answer) return std::nullopt;
    return give_answer(app.get_name(), *answer);
}

std::string printable_argument(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

CLI::Validator checked_by(std::string description, std::function<std::string(const std::string&)> reason_against) {
    return CLI::Validator([check = std::move(reason_against)](std::string& text) { return check(text); },
                          std::move(description));
}

CLI::Validator number_from(double low, double high) {
    char range[80];
    std::snprintf(range, sizeof range, "a number from %.10g to %.10g", low, high);
    const std::string description = range;
    return checked_by(description, [low, high, description](const std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < low || value > high)
            return "needs " + description + ", not '" + text + "'";
        return {};
    });
}

} // namespace glowgrid
