// Anything the parser refuses is answered with a 4xx and the connection closed; so is a
// request with two Host or two Origin headers, which could name the server in one and
// another site in the other.
#include "web/http_connection.h"

#include "web/api.h"
#include "web/http_request.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <memory>
#include <optional>

namespace glowgrid {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// What a connection beyond the cap is told before it is closed, in one write that a
// fresh socket's buffer always takes.
constexpr std::string_view refusal_503 =
    "HTTP/1.1 503 Service Unavailable\r\nServer: glowgrid\r\nContent-Type: application/json\r\n"
    "Cache-Control: no-store\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: 37\r\n\r\n"
    "{\"error\":\"too many connections open\"}";
static_assert(refusal_503.size() - refusal_503.find("\r\n\r\n") - 4 == 37);

std::string_view view_of(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }

} // namespace

// One HTTP connection: requests one after another until it closes or asks for a WebSocket.
class http_connection : public std::enable_shared_from_this<http_connection> {
public:
    http_connection(tcp::socket socket, connection_pool& owner) : stream(std::move(socket)), pool(owner) {
        ++pool.http_open;
        in_all = pool.all.insert(pool.all.end(), this);
    }

    ~http_connection() {
        stop_waiting();
        release();
        pool.all.erase(in_all);
    }

    void read_next() {
        parser.emplace();
        limit_request(*parser);
        stream.expires_after(pool.limits.request_time);
        in_waiting = pool.waiting.insert(pool.waiting.end(), this);
        is_waiting = true;
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
    }

    // Ends the connection at once: its descriptor is free when this returns.
    void close() {
        stop_waiting();
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
        release();
    }

private:
    void on_read(beast::error_code error) {
        stop_waiting();
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::connection_reset)
            return close();
        if (error == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
        if (error == http::error::body_limit) return refuse(http::status::payload_too_large);
        if (error) return refuse(http::status::bad_request);

        http::request<http::string_body>& request = parser->get();
        if (request.count(http::field::host) > 1 || request.count(http::field::origin) > 1)
            return refuse(http::status::bad_request);
        const api_request asked = api_request_of(request);
        const api_context context{pool.player, pool.token, pool.fanout.viewers(), pool.names};
        if (beast::websocket::is_upgrade(request)) {
            if (const auto refused = refuse_upgrade(asked, context)) return respond(*refused, false, false);
            if (pool.fanout.connections() >= pool.limits.connections * 3 / 4)
                return refuse(http::status::service_unavailable);
            stream.expires_never();
            release();
            return pool.fanout.accept_viewer(stream.release_socket(), parser->release());
        }
        const api_reply answer = handle_request(asked, context);
        // A misdirected request ends its connection: nothing more of it is for this server.
        const bool keep_alive = request.keep_alive() && answer.status != 421 && answer.status != 400;
        respond(answer, keep_alive, request.method() == http::verb::head);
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
        if (answer.retry_later) response->set(http::field::retry_after, "1");
        if (answer.content_type.starts_with("text/html"))
            response->set("Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'");
        response->body() = answer.body;
        response->prepare_payload();
        if (head_only) response->body().clear();
        response->keep_alive(keep_alive);
        write(response);
    }

    // Answers a request that could not be taken, then closes.
    void refuse(http::status status) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::server, "glowgrid");
        response->set(http::field::content_type, "application/json");
        response->set(http::field::cache_control, "no-store");
        if (status == http::status::service_unavailable) response->set(http::field::retry_after, "1");
        response->body() = "{\"error\":\"" + std::string(view_of(http::obsolete_reason(status))) + "\"}";
        response->prepare_payload();
        response->keep_alive(false);
        write(response);
    }

    void write(const std::shared_ptr<http::response<http::string_body>>& response) {
        stream.expires_after(pool.limits.request_time);
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              if (error || !response->keep_alive()) return self->close();
                              self->read_next();
                          });
    }

    void stop_waiting() {
        if (!is_waiting) return;
        pool.waiting.erase(in_waiting);
        is_waiting = false;
    }

    // The descriptor is closed or handed over: it no longer counts against the cap.
    void release() {
        if (released) return;
        released = true;
        --pool.http_open;
    }

    beast::tcp_stream stream;
    connection_pool& pool;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::list<http_connection*>::iterator in_all;
    std::list<http_connection*>::iterator in_waiting; // valid while is_waiting
    bool is_waiting = false;
    bool released = false;
};

connection_pool::connection_pool(player_control& control, frame_fanout& viewers, served_names& served,
                                 const std::string& needed, const web_limits& chosen)
    : player(control), fanout(viewers), names(served), token(needed), limits(chosen) {}

connection_pool::~connection_pool() = default;

void connection_pool::serve(tcp::socket socket) {
    if (open() >= limits.connections) {
        if (waiting.empty()) {
            // Every connection is busy: the newest is told so in one write that cannot
            // block (a fresh socket's buffer takes it whole), and closed.
            beast::error_code ignored;
            socket.non_blocking(true, ignored);
            socket.write_some(asio::buffer(refusal_503.data(), refusal_503.size()), ignored);
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            socket.close(ignored);
            return;
        }
        waiting.front()->close();
    }
    std::make_shared<http_connection>(std::move(socket), *this)->read_next();
}

void connection_pool::close_all() {
    // close() leaves the list as it is (a connection leaves it only at its end).
    for (http_connection* connection : all) connection->close();
}

std::size_t connection_pool::open() const { return http_open + fanout.connections(); }

} // namespace glowgrid
