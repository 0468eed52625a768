// The server's connections. Each HTTP connection reads requests one after another with
// limits (8 KiB of header, 4 KiB of body, the limits' request time to send each) until
// its peer closes or asks for the WebSocket, which the fan-out takes over. The pool caps
// how many are open, viewers included: a connection beyond the cap closes the one that
// has waited longest for its next request, or is refused (503, closed at once) when none
// waits; viewers have three quarters of the cap at most, so the page and the API always
// find room. Everything here runs on the server's one thread.
#pragma once

#include "web/frame_fanout.h"
#include "web/player_control.h"
#include "web/served_names.h"
#include "web/web_settings.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <list>
#include <string>

namespace glowgrid {

class http_connection;

class connection_pool {
public:
    // All but `limits` must outlive the pool; `token` is what commands need (empty: none).
    connection_pool(player_control& player, frame_fanout& fanout, served_names& names, const std::string& token,
                    const web_limits& limits);
    ~connection_pool();
    connection_pool(const connection_pool&) = delete;
    connection_pool& operator=(const connection_pool&) = delete;

    // Takes over a connection just accepted.
    void serve(boost::asio::ip::tcp::socket socket);

    // Closes every HTTP connection (the fan-out closes the viewers).
    void close_all();

    // The connections that hold a descriptor now: HTTP ones and viewers.
    std::size_t open() const;

private:
    friend class http_connection;

    player_control& player;
    frame_fanout& fanout;
    served_names& names;
    const std::string& token;
    const web_limits limits;
    std::size_t http_open = 0;            // HTTP connections whose socket is open
    std::list<http_connection*> waiting;  // those waiting for a request, longest first
    std::list<http_connection*> all;      // every HTTP connection alive
};

} // namespace glowgrid
