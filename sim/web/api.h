// The server's answers to plain HTTP requests: the page's files and the JSON API. Pure
// routines over a parsed request, so tests and the fuzzer drive them without a socket.
//
//   GET  /, /index.html, /app.js, ...  the page (no-cache, with an ETag; 304 when it matches)
//   GET  /api/state                    {"tick", "uptime_ms", "paused", "colour", "glow",
//                                       "viewers", "commands_need_token", "outputs",
//                                       "schedule": null or {"brightness", "period"}}
//   POST /api/command                  {"command": "pause"}: 202, or 400, 401, 403, 415, 503
//   anything else                      404 (unknown path) or 405 (wrong method)
//
// Every request must name the server in Host (400, 421 otherwise: served_names.h). Where
// commands need a token, /api/state without it names no output (an output's name is its
// controller's address or a file's path) and gives each output's state in one word.
#pragma once

#include "web/player_control.h"
#include "web/served_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glowgrid {

// The parts of a request the answers depend on; empty views for absent headers.
struct api_request {
    std::string_view method;
    std::string_view target;
    std::string_view authorization;
    std::string_view content_type;
    std::string_view if_none_match;
    std::string_view body;
    std::string_view host;
    std::string_view origin;
};

struct api_reply {
    int status = 200;
    bool retry_later = false; // 503: a Retry-After header goes with it
    std::string_view content_type = "application/json";
    std::string_view cache_control = "no-store";
    std::string_view etag;  // set for the page's files
    std::string_view allow; // set with 405
    bool ask_for_token = false; // 401: a WWW-Authenticate header goes with it
    std::string body;
};

// What the answers read besides the request.
struct api_context {
    player_control& player;
    std::string_view token;  // commands need it when not empty
    std::size_t viewers;     // WebSocket clients watching now
    served_names& names;     // what Host and Origin may say
};

api_reply handle_request(const api_request& request, const api_context& context);

// For a request that asks for the WebSocket: nothing when it may have it, or the answer
// that refuses it (400, 421 or 403 for its names, 404 off the live path).
std::optional<api_reply> refuse_upgrade(const api_request& request, const api_context& context);

// The path WebSocket viewers connect to.
inline constexpr std::string_view live_path = "/live";

// The target's path without its query ("/live?x" is "/live").
std::string_view target_path(std::string_view target);

} // namespace glowgrid
