// The listening socket and the server's thread; the connections are http_connection's.
// An exception from a handler is reported and the server goes on. When the process is
// out of descriptors, accepting pauses (a tenth of a second, doubling up to a second)
// instead of failing again at once, and a spare descriptor kept for the purpose is let
// go for a moment to take the waiting connection and close it, so its client hears at
// once rather than waiting in the queue.
#include "web/web_server.h"

#include "web/frame_fanout.h"
#include "web/http_connection.h"
#include "web/page_address.h"
#include "web/served_names.h"
#include "web/token.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

namespace glowgrid {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// The errors of accept that say the process or the system is short of descriptors or
// memory: trying again at once fails again.
bool is_shortage(const beast::error_code& error) {
    return error == asio::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system ||
           error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

constexpr auto first_pause = std::chrono::milliseconds(100);
constexpr auto longest_pause = std::chrono::seconds(1);

// Opens `acceptor` bound to the settings' address and listening; a plain reason on failure.
bool bind_and_listen(tcp::acceptor& acceptor, const web_settings& settings, beast::error_code& error,
                     std::string& why) {
    const std::string address = settings.address == "localhost" ? "127.0.0.1" : settings.address;
    const tcp::endpoint endpoint(asio::ip::make_address(address), settings.port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) return true;
    const std::string where = (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                              std::to_string(settings.port);
    if (error == asio::error::address_in_use)
        why = "cannot listen on " + where + ": another program holds that port";
    else if (error == boost::system::errc::address_not_available)
        why = "cannot listen on " + where + ": " + address + " is not an address of this machine";
    else if (error == asio::error::access_denied)
        why = "cannot listen on " + where + ": ports below 1024 need privileges glowgrid does not have";
    else
        why = "cannot listen on " + where + ": " + error.message();
    return false;
}

} // namespace

listen_check check_listen(const web_settings& settings, std::string& why) {
    if (!validate_web_settings(settings, why)) return listen_check::refused;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    beast::error_code error;
    if (bind_and_listen(acceptor, settings, error, why)) return listen_check::possible;
    return error == asio::error::address_in_use ? listen_check::in_use : listen_check::refused;
}

struct web_server::state {
    state(web_settings chosen, player_control& control, const web_limits& chosen_limits)
        : settings(std::move(chosen)), limits(chosen_limits), player(control), names(settings, machine_addresses),
          fanout(io, limits), pool(player, fanout, names, token, limits) {}

    ~state() {
        if (spare >= 0) ::close(spare);
    }

    void accept_next() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (is_shortage(error)) return pause_accepting();
            pause = first_pause;
            if (!error) pool.serve(std::move(socket));
            accept_next();
        });
    }

    // Out of descriptors: the connection waiting first is taken with the spare one and
    // closed, and accepting waits a while.
    void pause_accepting() {
        if (spare >= 0) {
            ::close(spare);
            spare = -1;
            beast::error_code ignored;
            acceptor.non_blocking(true, ignored);
            tcp::socket shed = acceptor.accept(ignored);
            shed.close(ignored);
            acceptor.non_blocking(false, ignored);
        }
        backoff.expires_after(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, longest_pause);
        backoff.async_wait([this](beast::error_code error) {
            if (error) return;
            if (spare < 0) spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            accept_next();
        });
    }

    // Runs the server until stopped; a handler's exception is reported, and the rest go on.
    void run() {
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "glowgrid: web server: %s\n", error.what());
            }
        }
    }

    web_settings settings;
    const web_limits limits;
    player_control& player;
    std::string token;
    served_names names;
    // The fan-out and the pool outlive the context, whose end destroys the connections
    // still waiting in it.
    frame_fanout fanout;
    connection_pool pool;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer backoff{io};
    std::chrono::milliseconds pause = first_pause; // the next wait when descriptors run out
    int spare = -1; // the descriptor given up to shed a connection when none is left
    std::uint16_t bound_port = 0;
    std::thread thread;
};

web_server::web_server(web_settings settings, player_control& player, const web_limits& limits)
    : s(std::make_unique<state>(std::move(settings), player, limits)) {}

web_server::~web_server() {
    if (s->thread.joinable()) {
        asio::post(s->io, [this] {
            beast::error_code ignored;
            s->acceptor.close(ignored);
            s->backoff.cancel();
            s->pool.close_all();
            s->fanout.close_all();
            s->io.stop();
        });
        s->thread.join();
    }
}

bool web_server::start(std::string& why) {
    if (!validate_web_settings(s->settings, why)) return false;
    beast::error_code error;
    if (!bind_and_listen(s->acceptor, s->settings, error, why)) return false;
    s->bound_port = s->acceptor.local_endpoint().port();
    if (!is_loopback_address(s->settings.address))
        s->token = s->settings.token.empty() ? generate_token() : s->settings.token;
    s->spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    s->accept_next();
    s->thread = std::thread([this] { s->run(); });
    // Named, so its CPU time can be told apart from the player's (bench/web_figures).
    pthread_setname_np(s->thread.native_handle(), "glowgrid-web");
    return true;
}

frame_consumer& web_server::consumer() { return s->fanout; }

std::uint16_t web_server::port() const { return s->bound_port; }

const std::string& web_server::token() const { return s->token; }

bool web_server::token_generated() const { return !s->token.empty() && s->settings.token.empty(); }

std::size_t web_server::viewers() const { return s->fanout.viewers(); }

} // namespace glowgrid
