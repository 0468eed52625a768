// Fuzzes the web server's connections as a peer drives them: the input is a script of a
// few clients that open connections, send bytes, read or leave unread what the server
// writes, half-close or drop their connections, while the fan-out hands out frames and
// time passes, so requests one after another on a connection, the WebSocket upgrade,
// viewers' frames in both directions, the connection cap and the timeouts all run. Each
// connection is a socket pair, so nothing goes near a network. Any crash, leak,
// sanitizer report or hang is a finding. The limits are short, so time runs out within
// an input, but long enough that a few hundred steps of a sanitized build fit in them.
//
// The script, one step after another, each an operation byte and its arguments:
//   op % 7 == 0  open a connection (the oldest of the client's 8 is dropped for a ninth)
//            1  send: connection byte, length byte n, then n bytes
//            2  half-close: connection byte (the client sends nothing more)
//            3  drop: connection byte
//            4  a frame for the viewers: flags byte (bit 0 stepped, bit 1 paused)
//            5  let time pass: byte, (byte % 4) · 8 ms, 24 ms in all; the limits are 20 ms
//            6  read what the server wrote: connection byte
// A connection byte picks among the open ones (modulo their count). The first byte of
// the input says whether commands need a token.
#include "web_session.h"

#include "web/frame_fanout.h"
#include "web/http_connection.h"
#include "web/served_names.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

class quiet_player final : public glowgrid::player_control {
public:
    // Every third command finds the queue full.
    bool post(glowgrid::command) override { return ++posted % 3 != 0; }
    glowgrid::web_status status() override {
        return {42, 1000, false, {}, {{"ddp://10.0.0.7", 1, 2, "sending"}}, {true, 30, std::pair(60, 120)}};
    }
    std::size_t posted = 0;
};

glowgrid::web_limits fuzz_limits() {
    glowgrid::web_limits limits;
    limits.silence = 20ms;
    limits.request_time = 20ms;
    limits.connections = 6; // 4 viewers at most
    return limits;
}

// One server as web_server puts it together, on this thread: the fan-out and the pool
// outlive the context, whose end destroys the connections still waiting in it.
struct server {
    explicit server(const std::string& needed)
        : token(needed), names(glowgrid::web_settings{"127.0.0.1", 8080, "", {"board.local"}},
                               [] { return std::vector<std::string>(); }),
          fanout(io, limits), pool(player, fanout, names, token, limits) {}

    const glowgrid::web_limits limits = fuzz_limits();
    quiet_player player;
    const std::string token;
    glowgrid::served_names names;
    glowgrid::frame_fanout fanout;
    glowgrid::connection_pool pool;
    asio::io_context io{1};
};

// The client's ends of its connections, oldest first.
struct client {
    std::deque<int> ends;

    ~client() {
        for (const int fd : ends) close(fd);
    }
    int pick(std::uint8_t which) const { return ends.empty() ? -1 : ends[which % ends.size()]; }
    void drop(int fd) {
        std::erase(ends, fd);
        close(fd);
    }
};

// Runs the server's handlers ready now, or for `time`; a context that ran out of work
// stops, and is started again first.
void run(asio::io_context& io, std::chrono::milliseconds time = 0ms) {
    io.restart();
    if (time > 0ms)
        io.run_for(time);
    else
        io.poll();
}

// Reads and throws away what the server wrote to `fd`, without waiting.
void drain(int fd) {
    std::array<char, 4096> scratch;
    while (recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    web_session::script script(data, size);
    server served(script.byte() % 2 == 0 ? "" : "0123456789abcdef0123456789abcdef");
    client peer;
    std::array<std::uint8_t, show::panel_bytes> panel{};
    std::uint64_t tick = 0;
    // Time let pass so far: an input of many waits costs no more than one of a few.
    std::chrono::milliseconds waited{0};

    while (!script.done()) {
        switch (script.byte() % 7) {
        case web_session::open: {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) break;
            if (peer.ends.size() >= 8) peer.drop(peer.ends.front());
            peer.ends.push_back(ends[0]);
            tcp::socket socket(served.io);
            boost::system::error_code error;
            socket.assign(tcp::v4(), ends[1], error);
            if (error) {
                close(ends[1]);
                break;
            }
            served.pool.serve(std::move(socket));
            break;
        }
        case web_session::send: {
            const int fd = peer.pick(script.byte());
            const std::string_view bytes = script.bytes(script.byte());
            if (fd >= 0) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            break;
        }
        case web_session::half_close:
            if (const int fd = peer.pick(script.byte()); fd >= 0) shutdown(fd, SHUT_WR);
            break;
        case web_session::drop:
            if (const int fd = peer.pick(script.byte()); fd >= 0) peer.drop(fd);
            break;
        case web_session::frame: {
            const std::uint8_t flags = script.byte();
            const bool stepped = (flags & 1) != 0;
            if (stepped) ++tick;
            for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((tick + i) % 64);
            served.fanout.consume({panel, tick, stepped, (flags & 2) != 0, {}});
            break;
        }
        case web_session::wait: {
            const auto time = std::min(std::chrono::milliseconds(8 * (script.byte() % 4)), 24ms - waited);
            waited += time;
            run(served.io, time);
            break;
        }
        case web_session::read:
            if (const int fd = peer.pick(script.byte()); fd >= 0) drain(fd);
            break;
        }
        run(served.io);
    }

    // The end: every client goes away, and the server lets go of every connection.
    for (const int fd : peer.ends) shutdown(fd, SHUT_RDWR);
    for (int turn = 0; turn < 100 && served.pool.open() > 0; ++turn) run(served.io, 1ms);
    served.pool.close_all();
    served.fanout.close_all();
    run(served.io);
    return 0;
}
