// Requests are read with limits (8 KiB of header, 4 KiB of body, 10 s to send them);
// anything the parser refuses is answered with a 4xx and the connection closed. An
// exception from a handler is reported and the server goes on.
#include "web/web_server.h"

#include "web/api.h"
#include "web/frame_fanout.h"
#include "web/token.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

namespace glowgrid {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint32_t header_limit = 8 * 1024;
constexpr std::uint64_t body_limit = 4 * 1024;
constexpr auto request_time_limit = std::chrono::seconds(10);

// What an HTTP connection needs of the server.
struct server_parts {
    player_control& player;
    frame_fanout& fanout;
    const std::string& token;
};

std::string_view field(const http::request<http::string_body>& request, http::field name) {
    const auto found = request.find(name);
    if (found == request.end()) return {};
    return {found->value().data(), found->value().size()};
}

std::string_view view_of(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }

// One HTTP connection: requests one after another until it closes or asks for a WebSocket.
class http_connection : public std::enable_shared_from_this<http_connection> {
public:
    http_connection(tcp::socket socket, server_parts& server) : stream(std::move(socket)), parts(server) {}

    void read_next() {
        parser.emplace();
        parser->header_limit(header_limit);
        parser->body_limit(body_limit);
        stream.expires_after(request_time_limit);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
    }

private:
    void on_read(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::connection_reset)
            return close();
        if (error == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
        if (error == http::error::body_limit) return refuse(http::status::payload_too_large);
        if (error) return refuse(http::status::bad_request);

        http::request<http::string_body>& request = parser->get();
        const std::string_view path = target_path(view_of(request.target()));
        if (beast::websocket::is_upgrade(request)) {
            if (path != live_path) return refuse(http::status::not_found);
            stream.expires_never();
            return parts.fanout.accept_viewer(stream.release_socket(), parser->release());
        }
        const std::string method(view_of(request.method_string()));
        const api_request asked{method,
                                view_of(request.target()),
                                field(request, http::field::authorization),
                                field(request, http::field::content_type),
                                field(request, http::field::if_none_match),
                                request.body()};
        const api_reply answer = handle_request(asked, {parts.player, parts.token, parts.fanout.viewers()});
        respond(answer, request.keep_alive(), request.method() == http::verb::head);
    }

    void respond(const api_reply& answer, bool keep_alive, bool head_only) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(answer.status), 11);
        response->set(http::field::server, "glowgrid");
        response->set(http::field::cache_control, beast_view(answer.cache_control));
        response->set("X-Content-Type-Options", "nosniff");
        if (answer.status != 304) response->set(http::field::content_type, beast_view(answer.content_type));
        if (!answer.etag.empty()) response->set(http::field::etag, beast_view(answer.etag));
        if (!answer.allow.empty()) response->set(http::field::allow, beast_view(answer.allow));
        if (answer.ask_for_token) response->set(http::field::www_authenticate, "Bearer");
        if (answer.content_type.starts_with("text/html"))
            response->set("Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'");
        response->body() = answer.body;
        response->prepare_payload();
        if (head_only) response->body().clear();
        response->keep_alive(keep_alive);
        write(response);
    }

    // Answers a request that could not be read, then closes.
    void refuse(http::status status) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::server, "glowgrid");
        response->set(http::field::content_type, "application/json");
        response->set(http::field::cache_control, "no-store");
        response->body() = "{\"error\":\"" + std::string(view_of(http::obsolete_reason(status))) + "\"}";
        response->prepare_payload();
        response->keep_alive(false);
        write(response);
    }

    void write(const std::shared_ptr<http::response<http::string_body>>& response) {
        stream.expires_after(request_time_limit);
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              if (error || !response->keep_alive()) return self->close();
                              self->read_next();
                          });
    }

    void close() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    beast::tcp_stream stream;
    server_parts& parts;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
};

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
    state(web_settings chosen, player_control& control, std::chrono::milliseconds silence)
        : settings(std::move(chosen)), player(control), fanout(io, silence) {}

    void accept_next() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) std::make_shared<http_connection>(std::move(socket), *parts)->read_next();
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
    player_control& player;
    // The fan-out outlives the context, whose end destroys the viewers still waiting in it.
    frame_fanout fanout;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::string token;
    std::optional<server_parts> parts;
    std::uint16_t bound_port = 0;
    std::thread thread;
};

web_server::web_server(web_settings settings, player_control& player, std::chrono::milliseconds silence_limit)
    : s(std::make_unique<state>(std::move(settings), player, silence_limit)) {}

web_server::~web_server() {
    if (s->thread.joinable()) {
        asio::post(s->io, [this] {
            beast::error_code ignored;
            s->acceptor.close(ignored);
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
    s->parts.emplace(server_parts{s->player, s->fanout, s->token});
    s->accept_next();
    s->thread = std::thread([this] { s->run(); });
    // Named, so its CPU time can be told apart from the player's (bench/web_figures).
    pthread_setname_np(s->thread.native_handle(), "glowgrid-web");
    return true;
}

frame_consumer& web_server::consumer() { return s->fanout; }

std::uint16_t web_server::port() const { return s->bound_port; }

const std::string& web_server::token() const { return s->token; }

std::size_t web_server::viewers() const { return s->fanout.viewers(); }

} // namespace glowgrid
