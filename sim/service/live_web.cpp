#include "service/live_web.h"

#include "host/player.h"
#include "service/live_config.h"
#include "web/page_address.h"

#include <cstdio>
#include <utility>

namespace glowgrid {
namespace {

class live_player final : public player_control {
public:
    bool post(command given) override { return player_post(given); }
    web_status status() override {
        const player_status now = player_snapshot();
        web_status status{now.tick, now.uptime_ms, now.paused, now.view, {}, {}};
        if (outputs != nullptr) status.outputs = outputs->status();
        const schedule_status schedule = live_schedule();
        status.schedule.configured = schedule.configured;
        status.schedule.brightness = schedule.brightness;
        if (schedule.period) status.schedule.period = std::pair(schedule.period->from, schedule.period->until);
        return status;
    }

    const output_set* outputs = nullptr; // set before the server starts
};

// Lives as long as the program: servers hold a reference to it.
live_player the_player;

} // namespace

std::unique_ptr<web_server> serve_player(const web_settings& settings, const output_set& outputs, std::string& why) {
    the_player.outputs = &outputs;
    auto server = std::make_unique<web_server>(settings, the_player);
    if (!server->start(why)) return nullptr;
    player_add_consumer(server->consumer());
    // A server on every interface is named by the machine's own addresses, which a
    // browser elsewhere can open; the first is the one to try.
    const std::vector<std::string> urls = page_urls(settings.address, server->port());
    const std::string& page = urls.front();
    std::string others;
    for (std::size_t i = 1; i < urls.size(); ++i)
        others += (i == 1 ? " (also " : i + 1 == urls.size() ? " and " : ", ") + urls[i];
    if (!others.empty()) others += ")";
    // A token of the settings is the owner's already, and is never written out: this line
    // goes to the journal, which others may read. One glowgrid made is said once, here.
    if (server->token().empty())
        std::fprintf(stderr, "glowgrid: the board is live at %s%s\n", page.c_str(), others.c_str());
    else if (!server->token_generated())
        std::fprintf(stderr, "glowgrid: the board is live at %s%s; commands need the config file's token\n",
                     page.c_str(), others.c_str());
    else
        std::fprintf(stderr, "glowgrid: the board is live at %s%s; commands need the token %s (or open %s#token=%s)\n",
                     page.c_str(), others.c_str(), server->token().c_str(), page.c_str(), server->token().c_str());
    return server;
}

} // namespace glowgrid
