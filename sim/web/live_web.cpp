/*
 * Joins the web server to the process's one player: commands and status requests go through
 * the_player to the player's own functions, and the server's consumer is added to the player once
 * the server is listening.
 */
#include "web/live_web.h"

#include "host/player.h"

#include <cstdio>

namespace glowgrid {
namespace {

class live_player final : public player_control {
public:
    void post(command given) override { player_post(given); }
    web_status status() override {
        const player_status now = player_snapshot();
        return {now.tick, now.uptime_ms, now.paused, now.view, {}};
    }
};

// Lives as long as the program: servers hold a reference to it.
live_player the_player;

} // namespace

std::unique_ptr<web_server> serve_player(const web_settings& settings, std::string& why) {
    auto server = std::make_unique<web_server>(settings, the_player);
    if (!server->start(why)) return nullptr;
    // The consumer is part of the server, so it is handed over after start succeeds; a failed
    // start destroys both on return.
    player_add_consumer(server->consumer());
    const std::string host = settings.address.find(':') != std::string::npos ? "[" + settings.address + "]" : settings.address;
    const std::string page = "http://" + host + ":" + std::to_string(server->port()) + "/";
    // The token follows a # because browsers keep that part of a URL out of the request.
    if (server->token().empty())
        std::fprintf(stderr, "glowgrid: the board is live at %s\n", page.c_str());
    else
        std::fprintf(stderr, "glowgrid: the board is live at %s; commands need the token %s (or open %s#token=%s)\n",
                     page.c_str(), server->token().c_str(), page.c_str(), server->token().c_str());
    return server;
}

} // namespace glowgrid
