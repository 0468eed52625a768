#include "service/config_check.h"

#include "outputs/wiring.h"
#include "web/web_server.h"

namespace glowgrid {
namespace {

std::string place_text(const std::string& file, const config_place& at) {
    return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
}

// The map files of the outputs a start opens: the command line's when it names any,
// otherwise the file's.
bool check_outputs(const start_plan& plan, std::string& why) {
    wiring_map map;
    if (plan.command_line_outputs != nullptr && !plan.command_line_outputs->empty()) {
        for (const output_settings& out : *plan.command_line_outputs) {
            if (load_wiring(out.wiring, map, why)) continue;
            why = "--output: " + why;
            return false;
        }
        return true;
    }
    if (plan.config == nullptr) return true;
    for (const configured_output& out : plan.config->outputs) {
        if (load_wiring(out.settings.wiring, map, why)) continue;
        why = place_text(plan.config_file, out.map_at) + why;
        return false;
    }
    return true;
}

// The browser view's address: one this machine has, on a port glowgrid may take.
bool check_web(const start_plan& plan, std::string& why, std::string& note) {
    const service_config none;
    const service_config& config = plan.config != nullptr ? *plan.config : none;
    const std::optional<web_settings> serve = served_web(plan.command_line_serve, config);
    if (!serve) return true;
    std::string reason;
    const listen_check result = check_listen(*serve, reason);
    if (result == listen_check::possible) return true;
    const std::string where = plan.command_line_serve ? "--serve: " : place_text(plan.config_file, config.serve_at);
    if (result == listen_check::in_use) {
        note = where + reason + " right now (a running glowgrid, perhaps); a start needs it free";
        return true;
    }
    why = where + reason;
    return false;
}

} // namespace

std::optional<web_settings> served_web(const std::optional<web_settings>& command_line, const service_config& config) {
    if (!command_line && !config.serve) return std::nullopt;
    web_settings web = command_line.value_or(web_settings{});
    // The file's serve was checked when it was read.
    std::string checked;
    if (!command_line) parse_listen_address(*config.serve, web, checked);
    web.token = config.token.value_or(command_line ? command_line->token : std::string());
    web.hosts = config.hosts;
    return web;
}

bool check_config(const start_plan& plan, std::string& why, std::string& note) {
    note.clear();
    // Each check in turn, the first refusal ends it; what else a start opens joins the list.
    return check_outputs(plan, why) && check_web(plan, why, note);
}

} // namespace glowgrid
