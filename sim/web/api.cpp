// Trust: every part of the request comes from the network. The path is only ever
// compared with the page's own file names, never joined to anything; the body is parsed
// by the JSON library without exceptions and read only through type checks.
#include "web/api.h"

#include "web/page.h"
#include "web/token.h"

#include <nlohmann/json.hpp>

namespace glowgrid {
namespace {

using nlohmann::json;

api_reply json_reply(int status, const json& body) {
    api_reply reply;
    reply.status = status;
    // Replaced, not thrown on: a name echoed from the request may hold broken UTF-8.
    reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return reply;
}

api_reply error_reply(int status, std::string_view message) {
    return json_reply(status, json{{"error", message}});
}

std::string time_of_day(int minute) {
    const std::string hours = std::to_string(minute / 60);
    const std::string minutes = std::to_string(minute % 60);
    return (hours.size() < 2 ? "0" : "") + hours + ":" + (minutes.size() < 2 ? "0" : "") + minutes;
}

// null without a schedule; otherwise the brightness now and the period that gives it
// (null outside every period).
json schedule_json(const schedule_report& schedule) {
    if (!schedule.configured) return nullptr;
    json period = nullptr;
    if (schedule.period)
        period = json{{"from", time_of_day(schedule.period->first)}, {"until", time_of_day(schedule.period->second)}};
    return json{{"brightness", schedule.brightness}, {"period", period}};
}

bool has_token(const api_request& request, const api_context& context) {
    return context.token.empty() || token_matches(bearer_token(request.authorization), context.token);
}

// An output's state in one word, for those without the token: a fault's text names the
// controller's address or a file.
std::string_view state_word(std::string_view state) {
    for (const std::string_view word : {"sending", "closed", "waiting for a reader"})
        if (state == word) return word;
    return state.starts_with("resolving") ? "resolving" : "fault";
}

api_reply state_reply(const api_request& request, const api_context& context) {
    const web_status status = context.player.status();
    const bool everything = has_token(request, context);
    json outputs = json::array();
    for (const output_status& output : status.outputs) {
        json counters = {{"packets_sent", output.packets_sent}, {"errors", output.errors}};
        if (everything) {
            counters["name"] = output.name;
            counters["state"] = output.state;
        } else {
            counters["state"] = state_word(output.state);
        }
        outputs.push_back(std::move(counters));
    }
    return json_reply(200, json{{"tick", status.tick},
                                {"uptime_ms", status.uptime_ms},
                                {"paused", status.paused},
                                {"colour", status.view.blue ? "blue" : "red"},
                                {"glow", status.view.glow},
                                {"viewers", context.viewers},
                                {"commands_need_token", !context.token.empty()},
                                {"outputs", outputs},
                                {"schedule", schedule_json(status.schedule)}});
}

// The media type without parameters, as "application/json; charset=utf-8" is JSON too.
bool is_json(std::string_view content_type) {
    const std::string_view type = content_type.substr(0, content_type.find(';'));
    constexpr std::string_view want = "application/json";
    if (type.size() < want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const char c = type[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != want[i]) return false;
    }
    return type.substr(want.size()).find_first_not_of(' ') == std::string_view::npos;
}

std::string known_commands() {
    std::string list;
    for (const command c : all_commands)
        if (remote_command(c)) list += (list.empty() ? "" : ", ") + std::string(command_name(c));
    return list;
}

api_reply command_reply(const api_request& request, const api_context& context) {
    if (!has_token(request, context)) {
        api_reply reply = error_reply(401, "commands need the token: Authorization: Bearer TOKEN");
        reply.ask_for_token = true;
        return reply;
    }
    // Only a JSON body is taken, so a page of another site cannot send a command
    // without the browser asking this server first (which it never allows).
    if (!is_json(request.content_type)) return error_reply(415, "send the command as application/json");
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return error_reply(400, "the body is not JSON");
    if (!body.is_object() || !body.contains("command") || !body["command"].is_string())
        return error_reply(400, "send {\"command\": NAME}, NAME one of " + known_commands());
    const auto& name = body["command"].get_ref<const std::string&>();
    const auto given = command_named(name);
    if (!given || !remote_command(*given)) return error_reply(400, "unknown command \"" + name + "\"; known: " + known_commands());
    if (!context.player.post(*given)) {
        api_reply reply = error_reply(503, "too many commands wait for the show; send again in a moment");
        reply.retry_later = true;
        return reply;
    }
    return json_reply(202, json{{"accepted", name}});
}

api_reply method_not_allowed(std::string_view allow) {
    api_reply reply = error_reply(405, "method not allowed");
    reply.allow = allow;
    return reply;
}

api_reply asset_reply(const api_request& request, std::string_view path) {
    if (path == "/") path = "/index.html";
    for (const page_asset& asset : page_assets()) {
        if (asset.path != path) continue;
        if (request.method != "GET" && request.method != "HEAD") return method_not_allowed("GET, HEAD");
        api_reply reply;
        reply.content_type = asset.content_type;
        reply.cache_control = "no-cache";
        reply.etag = asset.etag;
        if (request.if_none_match == asset.etag) {
            reply.status = 304;
            return reply;
        }
        reply.body = std::string(asset.body);
        return reply;
    }
    return error_reply(404, "not found");
}

// A request refused for the names it uses, or nothing.
std::optional<api_reply> misdirected(const api_request& request, const api_context& context, bool guarded) {
    std::string why;
    const int status = context.names.refusal(request.host, request.origin, guarded, why);
    if (status == 0) return std::nullopt;
    return error_reply(status, why);
}

} // namespace

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

std::optional<api_reply> refuse_upgrade(const api_request& request, const api_context& context) {
    if (auto refused = misdirected(request, context, true)) return refused;
    if (target_path(request.target) != live_path) return error_reply(404, "not found");
    return std::nullopt;
}

api_reply handle_request(const api_request& request, const api_context& context) {
    const std::string_view path = target_path(request.target);
    if (auto refused = misdirected(request, context, path == "/api/command")) return std::move(*refused);
    if (path == "/api/state") {
        if (request.method != "GET" && request.method != "HEAD") return method_not_allowed("GET, HEAD");
        return state_reply(request, context);
    }
    if (path == "/api/command") {
        if (request.method != "POST") return method_not_allowed("POST");
        return command_reply(request, context);
    }
    if (path == live_path) return error_reply(400, "connect with a WebSocket");
    return asset_reply(request, path);
}

} // namespace glowgrid
