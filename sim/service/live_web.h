// The web server as glowgrid runs it beside the real-time player: commands go to
// player_post, the status comes from player_snapshot and the outputs' counters.
#pragma once

#include "outputs/output_set.h"
#include "web/web_server.h"
#include "web/web_settings.h"

#include <memory>
#include <string>

namespace glowgrid {

// Starts the server and adds its frames to the player's consumers (call before play),
// then says once on standard error where the page is and, beyond the loopback, the token
// when glowgrid made it (one from the config file is never written out).
// The status names the outputs of `outputs`, which must outlive the server. Nothing and a
// one-line reason when it cannot listen. The server must end after play.
std::unique_ptr<web_server> serve_player(const web_settings& settings, const output_set& outputs, std::string& why);

} // namespace glowgrid
