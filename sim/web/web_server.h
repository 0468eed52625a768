// glowgrid's web server: the page, the JSON API and the live frames, on a thread of its
// own. Starting it binds the address; from then on consumer() takes the player's frames.
#pragma once

#include "host/frame_consumer.h"
#include "web/player_control.h"
#include "web/web_settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace glowgrid {

// Whether the settings' address can be listened on now. Binds a socket and closes it
// at once, keeping nothing; the reason is one line for a person to act on.
enum class listen_check {
    possible, // nothing stands in the way
    in_use,   // another program (or a running glowgrid) holds the port now
    refused,  // not an address of this machine, a port that needs privileges, ...
};
listen_check check_listen(const web_settings& settings, std::string& why);

class web_server {
public:
    // `player` must outlive the server.
    web_server(web_settings settings, player_control& player, const web_limits& limits = default_web_limits());
    ~web_server(); // stops the thread and closes every connection
    web_server(const web_server&) = delete;
    web_server& operator=(const web_server&) = delete;

    // Binds and listens, then starts the thread; false with a one-line reason. Beyond the
    // loopback, a token is generated when the settings hold none.
    bool start(std::string& why);

    // The frames for the viewers; consume copies and returns.
    frame_consumer& consumer();

    std::uint16_t port() const;          // the port bound, once started
    const std::string& token() const;    // what commands need; empty on the loopback
    std::size_t viewers() const;
    bool token_generated() const;        // the token was made at start, not given in the settings

private:
    struct state;
    std::unique_ptr<state> s;
};

} // namespace glowgrid
