// Many WebSocket viewers of a running glowgrid --serve on the loopback, all on one
// thread: each counts the ticks it receives; the first also keeps the render times the
// frames carry, whose spacing is the show's tick jitter. With --stalled one more viewer
// connects and then never reads. After SECONDS it prints one line of figures.
//   web_viewers PORT VIEWERS SECONDS [--stalled]
#include "web/frame_fanout.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::uint64_t read_le(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

struct viewer {
    explicit viewer(asio::io_context& io) : ws(io) {}
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buffer;
    std::set<std::uint64_t> ticks;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rendered; // tick, render µs (first viewer only)
    bool keep_times = false;
    bool failed = false;
};

void read_next(const std::shared_ptr<viewer>& v) {
    v->ws.async_read(v->buffer, [v](beast::error_code error, std::size_t) {
        if (error) {
            if (error != asio::error::operation_aborted) v->failed = true;
            return;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(v->buffer.data().data());
        if (v->buffer.size() == glowgrid::frame_message_size) {
            const std::uint64_t tick = read_le(bytes, 8);
            v->ticks.insert(tick);
            if (v->keep_times) v->rendered.emplace_back(tick, read_le(bytes + 8, 8));
        }
        v->buffer.clear();
        read_next(v);
    });
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: web_viewers PORT VIEWERS SECONDS [--stalled]\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const bool with_stalled = argc > 4 && std::string(argv[4]) == "--stalled";
    asio::io_context io;
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);

    std::vector<std::shared_ptr<viewer>> viewers;
    for (int i = 0; i < count; ++i) {
        auto v = std::make_shared<viewer>(io);
        v->keep_times = i == 0;
        v->ws.next_layer().connect(server);
        v->ws.handshake("127.0.0.1", "/live");
        read_next(v);
        viewers.push_back(v);
    }
    std::unique_ptr<websocket::stream<tcp::socket>> stalled;
    if (with_stalled) {
        stalled = std::make_unique<websocket::stream<tcp::socket>>(io);
        stalled->next_layer().open(tcp::v4());
        stalled->next_layer().set_option(asio::socket_base::receive_buffer_size(4096));
        stalled->next_layer().connect(server);
        stalled->handshake("127.0.0.1", "/live");
    }
    asio::steady_timer end(io, std::chrono::seconds(seconds));
    end.async_wait([&](beast::error_code) {
        for (auto& v : viewers) {
            beast::error_code ignored;
            v->ws.next_layer().close(ignored);
        }
    });
    io.run();

    // The viewers the server counts now, from its state (the stalled one should be gone).
    long server_viewers = -1;
    {
        beast::tcp_stream stream(io);
        stream.connect(server);
        beast::http::request<beast::http::empty_body> request(beast::http::verb::get, "/api/state", 11);
        request.set(beast::http::field::host, "127.0.0.1");
        beast::http::write(stream, request);
        beast::flat_buffer buffer;
        beast::http::response<beast::http::string_body> response;
        beast::http::read(stream, buffer, response);
        const auto at = response.body().find("\"viewers\":");
        if (at != std::string::npos) server_viewers = std::atol(response.body().c_str() + at + 10);
    }

    double lowest = 1.0;
    double sum = 0;
    int failed = 0;
    for (const auto& v : viewers) {
        failed += v->failed ? 1 : 0;
        if (v->ticks.empty()) {
            lowest = 0;
            continue;
        }
        const double span = static_cast<double>(*v->ticks.rbegin() - *v->ticks.begin() + 1);
        const double fraction = static_cast<double>(v->ticks.size()) / span;
        lowest = std::min(lowest, fraction);
        sum += fraction;
    }
    // Spacing of render times per tick against the 43 ms a tick takes (a stepping comes
    // once more than 42 ms have passed), over the first viewer's frames.
    std::vector<double> jitter;
    if (!viewers.empty()) {
        const auto& times = viewers.front()->rendered;
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double ticks = static_cast<double>(times[i].first - times[i - 1].first);
            if (ticks <= 0) continue;
            const double ms = static_cast<double>(times[i].second - times[i - 1].second) / 1000.0;
            jitter.push_back(std::abs(ms - 43.0 * ticks));
        }
    }
    std::printf("viewers %d%s: lowest share of ticks %.4f, mean %.4f, failed %d; server counts %ld viewers at the end; "
                "tick jitter p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu frames\n",
                count, with_stalled ? " + 1 stalled" : "", lowest, count > 0 ? sum / count : 0.0, failed,
                server_viewers, percentile(jitter, 0.5), percentile(jitter, 0.99), percentile(jitter, 1.0),
                jitter.size());
    return 0;
}
