// Everything a start checks before it serves or plays anything, in one routine that a
// start, `--check` and a reload all call, so a file that passes the check is one the
// next start takes. Nothing is kept open: a listen address is bound and let go at once.
#pragma once

#include "outputs/output_settings.h"
#include "service/config.h"
#include "web/web_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace glowgrid {

// The browser view a start serves: --serve's address wins over [web] serve, and [web]
// token and hosts hold for either. Nothing when neither asks to serve.
std::optional<web_settings> served_web(const std::optional<web_settings>& command_line, const service_config& config);

// What a start is about to use: the config file (absolute; empty without --config) and
// what it says, and what the command line gives: outputs (these replace the file's) and
// --serve (its address wins over the file's).
struct start_plan {
    std::string config_file;
    const service_config* config = nullptr;
    const std::vector<output_settings>* command_line_outputs = nullptr;
    std::optional<web_settings> command_line_serve;
};

// Checks what the start would open: each output's map file (read and checked), and that
// the browser view's address can be listened on. False with one line naming where the
// mistake is given ("FILE:LINE:COLUMN: ..." for the config file, "--output: ..." or
// "--serve: ..." for the command line). A port that another program holds right now
// does not fail the check (a running glowgrid holds its own); `note` then says so.
bool check_config(const start_plan& plan, std::string& why, std::string& note);

} // namespace glowgrid
