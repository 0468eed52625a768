// Everything here but consume runs on the server's one thread, so the viewers and the
// fan-out's lists need no locks; consume only touches the handoff ring and two atomics.
#include "web/frame_fanout.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <cstring>

namespace glowgrid {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t flags_byte = 20;
constexpr std::uint8_t paused_flag = 1;
constexpr std::uint8_t glow_flag = 2;
constexpr std::uint8_t blue_flag = 4;
// Messages from a viewer are read and thrown away; none needs more than this.
constexpr std::size_t client_message_max = 1024;

void put_little_endian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t microseconds_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

} // namespace

frame_message encode_frame(const frame& shown, std::uint64_t rendered_us, std::uint32_t viewers) {
    frame_message message{};
    put_little_endian(message.data(), shown.tick, 8);
    put_little_endian(message.data() + 8, rendered_us, 8);
    put_little_endian(message.data() + 16, viewers, 4);
    message[flags_byte] = static_cast<std::uint8_t>((shown.paused ? paused_flag : 0) | (shown.view.glow ? glow_flag : 0) |
                                                    (shown.view.blue ? blue_flag : 0));
    std::copy(shown.panel.begin(), shown.panel.end(), message.begin() + frame_header_size);
    return message;
}

// One WebSocket viewer. It lives as long as one of its operations is pending.
class live_viewer : public std::enable_shared_from_this<live_viewer> {
public:
    live_viewer(asio::ip::tcp::socket socket, frame_fanout& fanout)
        : ws(std::move(socket)), owner(fanout), stall(ws.get_executor()) {
        ++owner.connection_count;
    }

    ~live_viewer() {
        --owner.connection_count;
        if (!joined) return;
        owner.watching.erase(this);
        --owner.viewer_count;
    }

    void start(beast::http::request<beast::http::string_body> request) {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = owner.handshake_time;
        // A ping after half the limit without a word from the viewer; closed after all of it.
        timeouts.idle_timeout = owner.silence;
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(beast::http::field::server, "glowgrid"); }));
        ws.read_message_max(client_message_max);
        ws.binary(true);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->on_accept(error); });
    }

    // Queued behind the write in progress; a viewer with a full backlog is behind by more
    // than a hiccup, and gets the newest frame in place of the ones waiting.
    void offer(std::shared_ptr<const frame_message> message) {
        if (waiting.size() >= viewer_backlog) waiting.clear();
        waiting.push_back(std::move(message));
        if (!writing) write_next();
    }

    void close() {
        beast::error_code ignored;
        ws.next_layer().socket().close(ignored);
    }

private:
    void on_accept(beast::error_code error) {
        if (error) return;
        joined = true;
        owner.watching.insert(this);
        ++owner.viewer_count;
        read_next();
        if (owner.last_sent) offer(owner.last_sent);
    }

    void read_next() {
        ws.async_read(incoming, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->incoming.clear();
            self->read_next();
        });
    }

    void write_next() {
        if (waiting.empty()) return;
        writing = std::move(waiting.front());
        waiting.pop_front();
        stall.expires_after(owner.silence);
        stall.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) self->close();
        });
        ws.async_write(asio::buffer(*writing), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->stall.cancel();
            self->writing.reset();
            if (error) return self->close();
            self->write_next();
        });
    }

    websocket::stream<beast::tcp_stream> ws;
    frame_fanout& owner;
    asio::steady_timer stall; // runs while a write is pending; ends the connection when it fires
    beast::flat_buffer incoming;
    std::shared_ptr<const frame_message> writing; // being written
    std::deque<std::shared_ptr<const frame_message>> waiting; // not yet written, oldest first
    bool joined = false;
};

frame_fanout::frame_fanout(asio::io_context& context, const web_limits& limits)
    : io(context), silence(limits.silence), handshake_time(limits.request_time) {}

frame_fanout::~frame_fanout() = default;

void frame_fanout::consume(const frame& shown) {
    const std::uint64_t now = microseconds_now();
    const std::uint64_t written = handoff_written.load(std::memory_order_relaxed);
    if (written - handoff_read.load(std::memory_order_acquire) < handoff.size()) {
        handoff[written % handoff.size()] = {encode_frame(shown, now, 0), shown.stepped};
        handoff_written.store(written + 1, std::memory_order_release);
    }
    if (!send_queued.exchange(true)) asio::post(io, [this] { send_handed_frames(); });
}

void frame_fanout::send_handed_frames() {
    send_queued = false;
    const std::uint64_t written = handoff_written.load(std::memory_order_acquire);
    for (std::uint64_t next = handoff_read.load(std::memory_order_relaxed); next < written; ++next) {
        const handed_frame taken = handoff[next % handoff.size()];
        // The slot is consume's again once copied.
        handoff_read.store(next + 1, std::memory_order_release);
        send(taken);
    }
}

void frame_fanout::send(const handed_frame& handed) {
    auto message = std::make_shared<frame_message>(handed.message);
    put_little_endian(message->data() + 16, viewer_count.load(), 4);
    // A frame shown again with nothing changed (the paused show) is not sent again.
    if (!handed.stepped && last_sent && std::equal(message->begin(), message->begin() + 8, last_sent->begin()) &&
        std::equal(message->begin() + 16, message->end(), last_sent->begin() + 16))
        return;
    last_sent = message;
    for (live_viewer* viewer : watching) viewer->offer(message);
}

void frame_fanout::accept_viewer(asio::ip::tcp::socket socket,
                                 beast::http::request<beast::http::string_body> request) {
    std::make_shared<live_viewer>(std::move(socket), *this)->start(std::move(request));
}

void frame_fanout::close_all() {
    for (live_viewer* viewer : watching) viewer->close();
}

} // namespace glowgrid
