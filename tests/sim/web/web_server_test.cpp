// The server over real sockets on the loopback (each test program runs in a network
// namespace of its own): bad requests and WebSocket abuse, requests by another name or
// from another site's page, frames and commands, many viewers at once with one that stops
// reading, more connections than the server takes, and a process out of descriptors.
#include "web/frame_fanout.h"
#include "web/page_address.h"
#include "web/web_server.h"

#include "fake_player.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using namespace glowgrid;

// Polls `ready` every 10 ms until it holds or `limit` passes.
template <class predicate>
bool wait_for(predicate ready, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct server_fixture : ::testing::Test {
    void start(web_limits limits = {}) {
        server = std::make_unique<web_server>(web_settings{"127.0.0.1", 0, "", {}}, player, limits);
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
        player.play(server->consumer());
    }
    void TearDown() override {
        player.stop();
        server.reset();
    }

    tcp::socket connect() {
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
        return socket;
    }

    // Sends `bytes` raw and returns all the server answers until it closes or 5 s pass.
    std::string raw_exchange(const std::string& bytes) {
        tcp::socket socket = connect();
        beast::error_code error;
        asio::write(socket, asio::buffer(bytes), error);
        socket.shutdown(tcp::socket::shutdown_send, error);
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        char chunk[4096];
        socket.non_blocking(true);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = socket.read_some(asio::buffer(chunk), error);
            if (error == asio::error::would_block) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            if (error) break;
            answer.append(chunk, n);
        }
        return answer;
    }

    http::response<http::string_body> request(http::verb method, const std::string& target, const std::string& body = "") {
        beast::tcp_stream stream(connect());
        http::request<http::string_body> asked(method, target, 11);
        asked.set(http::field::host, "127.0.0.1");
        if (!body.empty()) asked.set(http::field::content_type, "application/json");
        asked.body() = body;
        asked.prepare_payload();
        http::write(stream, asked);
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(stream, buffer, answer);
        return answer;
    }

    std::unique_ptr<websocket::stream<tcp::socket>> viewer() {
        auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
        ws->handshake("127.0.0.1", "/live");
        return ws;
    }

    // The tick of the next frame `ws` reads, checking the message's layout.
    static std::uint64_t next_tick(websocket::stream<tcp::socket>& ws) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        EXPECT_TRUE(ws.got_binary());
        EXPECT_EQ(buffer.size(), frame_message_size);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer.data().data());
        std::uint64_t tick = 0;
        for (int i = 7; i >= 0; --i) tick = tick << 8 | bytes[i];
        EXPECT_EQ(bytes[frame_header_size + 5], (tick + 5) % 64);
        return tick;
    }

    // True when the server still plays frames to a new viewer and answers the API.
    bool still_serving() {
        auto ws = viewer();
        const std::uint64_t first = next_tick(*ws);
        const std::uint64_t second = next_tick(*ws);
        return second > first && request(http::verb::get, "/api/state").result_int() == 200;
    }

    asio::io_context io;
    web_test::fake_player player;
    std::unique_ptr<web_server> server;
};

// The ticks between the first and the last received that never came, for a failure.
std::string missing_ticks(const std::set<std::uint64_t>& ticks) {
    std::string list = "missing:";
    for (std::uint64_t t = *ticks.begin(); t < *ticks.rbegin(); ++t)
        if (!ticks.contains(t)) list += " " + std::to_string(t);
    return list + " of " + std::to_string(*ticks.begin()) + ".." + std::to_string(*ticks.rbegin());
}

int status_of(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.1 ")) return 0;
    return std::atoi(answer.c_str() + 9);
}

TEST_F(server_fixture, bad_requests_get_a_4xx_or_a_closed_connection) {
    start();
    const std::string huge(64 * 1024, 'a');
    struct case_t {
        std::string bytes;
        int status; // 0: closed without an answer is fine too
    };
    const case_t cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400},
        {"GET / HTTP/9.9\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + huge + "\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\n" + std::string(2000, 'x') + ": y\r\n" + huge + "\r\n\r\n", 431},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{", 413},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"GET /../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"GET /..%2f..%2fetc%2fpasswd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n", 400},
        {"GET /elsewhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Key: "
         "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n", 404},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n"
         "{\"command\":1}", 400},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 19\r\n\r\n"
         "{\"command\":\"quit\"}", 400},
        {"POST /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (const case_t& c : cases) {
        const std::string answer = raw_exchange(c.bytes);
        const int status = status_of(answer);
        if (c.status == 0)
            EXPECT_TRUE(status == 0 || (status >= 400 && status < 500)) << c.bytes.substr(0, 80) << " -> " << answer;
        else
            EXPECT_EQ(status, c.status) << c.bytes.substr(0, 80) << " -> " << answer.substr(0, 200);
    }
    EXPECT_TRUE(player.commands().empty());
    EXPECT_TRUE(still_serving());
}

// DNS rebinding and another site's page, over the wire: a name pointed at this machine
// is refused with 421 whatever it asks, another site's Origin with 403 on commands and on
// the WebSocket (which any page could open before), and none of it acts or sees a frame.
TEST_F(server_fixture, requests_by_another_name_or_from_another_sites_page_have_no_effect) {
    start();
    const std::string pause_body = R"({"command":"pause"})";
    const std::string command_headers =
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(pause_body.size()) + "\r\n\r\n" + pause_body;
    const std::string upgrade = "GET /live HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    struct case_t {
        std::string bytes;
        int status;
    };
    const case_t cases[] = {
        {"POST /api/command HTTP/1.1\r\nHost: evil.example:8080\r\nOrigin: http://evil.example:8080\r\n" + command_headers, 421},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n" + command_headers, 403},
        {"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n" + command_headers, 400},
        {"POST /api/command HTTP/1.1\r\n" + command_headers, 400},
        {"GET /api/state HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n", 421},
        {upgrade + "Host: evil.example:8080\r\nOrigin: http://evil.example:8080\r\n\r\n", 421},
        {upgrade + "Host: 127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n", 403},
        {upgrade + "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n", 400},
    };
    for (const case_t& c : cases) {
        const std::string answer = raw_exchange(c.bytes);
        EXPECT_EQ(status_of(answer), c.status) << c.bytes.substr(0, 120) << " -> " << answer.substr(0, 200);
        EXPECT_EQ(answer.find("\"tick\""), std::string::npos);
    }
    EXPECT_TRUE(player.commands().empty());
    EXPECT_EQ(server->viewers(), 0u);

    // The server's own page, by its name, still acts and watches.
    const std::string own = raw_exchange("POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                                         "\r\nOrigin: http://127.0.0.1:" + std::to_string(server->port()) + "\r\n" +
                                         command_headers);
    EXPECT_EQ(status_of(own), 202) << own;
    EXPECT_EQ(player.commands(), std::vector{command::pause});
    EXPECT_TRUE(still_serving());
}

TEST_F(server_fixture, viewers_get_every_frame_and_commands_reach_the_player) {
    start();
    auto ws = viewer();
    std::uint64_t last = next_tick(*ws);
    for (int i = 0; i < 20; ++i) {
        const std::uint64_t tick = next_tick(*ws);
        EXPECT_EQ(tick, last + 1);
        last = tick;
    }
    EXPECT_TRUE(wait_for([&] { return server->viewers() == 1; }));
    const auto answer = request(http::verb::post, "/api/command", R"({"command":"swap_colour"})");
    EXPECT_EQ(answer.result_int(), 202);
    EXPECT_EQ(player.commands(), std::vector{command::swap_colour});
    const auto page = request(http::verb::get, "/");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(page[http::field::cache_control], "no-cache");
    EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");
    EXPECT_FALSE(page["Content-Security-Policy"].empty());
    ws->close(websocket::close_code::normal);
    EXPECT_TRUE(wait_for([&] { return server->viewers() == 0; }));
}

TEST_F(server_fixture, oversized_or_overlong_fragmented_messages_close_only_that_viewer) {
    start();
    auto watcher = viewer();
    next_tick(*watcher);

    // Small fragments that make one small message are fine.
    auto fragmenting = viewer();
    const std::string part(100, 'x');
    fragmenting->write_some(false, asio::buffer(part));
    fragmenting->write_some(false, asio::buffer(part));
    fragmenting->write_some(true, asio::buffer(part));
    for (int i = 0; i < 3; ++i) next_tick(*fragmenting);

    const auto closes = [&](auto send) {
        auto ws = viewer();
        beast::error_code error;
        // The server may close while the message is still being sent.
        send(*ws, error);
        if (error) return true;
        beast::flat_buffer buffer;
        for (int i = 0; i < 200 && !error; ++i) {
            ws->read(buffer, error);
            buffer.clear();
        }
        // Ended one way or another (a close frame, a reset) long before 200 frames.
        return error.failed();
    };
    EXPECT_TRUE(closes([](websocket::stream<tcp::socket>& ws, beast::error_code& error) {
        ws.write(asio::buffer(std::string(64 * 1024, 'y')), error);
    }));
    EXPECT_TRUE(closes([&](websocket::stream<tcp::socket>& ws, beast::error_code& error) {
        for (int i = 0; i < 30 && !error; ++i) ws.write_some(false, asio::buffer(part), error);
    }));
    // The others went on.
    const std::uint64_t before = next_tick(*watcher);
    EXPECT_GT(next_tick(*watcher), before);
    EXPECT_GT(next_tick(*fragmenting), before);
}

// The suite's short version; bench/web_figures runs it for 60 s with WEB_VIEWERS_SECONDS.
TEST_F(server_fixture, hundred_viewers_get_their_ticks_while_a_stalled_one_is_dropped) {
    const auto silence = 2s;
    web_limits limits;
    limits.silence = silence;
    start(limits);
    const char* seconds_text = std::getenv("WEB_VIEWERS_SECONDS");
    const auto run_for = std::chrono::seconds(seconds_text != nullptr ? std::atoi(seconds_text) : 8);
    constexpr int readers = 99;

    // The stalled viewer: a small receive buffer, a handshake, and never a read again.
    tcp::socket stalled_socket(io);
    stalled_socket.open(tcp::v4());
    stalled_socket.set_option(asio::socket_base::receive_buffer_size(4096));
    stalled_socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    websocket::stream<tcp::socket> stalled(std::move(stalled_socket));
    stalled.handshake("127.0.0.1", "/live");

    struct tally {
        std::set<std::uint64_t> ticks;
        std::uint64_t played_from = 0; // the player's tick when the viewer was connected
        std::uint64_t played_to = 0;   // and when it stopped reading
        bool failed = false;
    };
    std::vector<tally> tallies(readers);
    std::vector<std::thread> threads;
    std::atomic<int> connected{0};
    const auto ends = std::chrono::steady_clock::now() + run_for;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            try {
                auto ws = viewer();
                tally& mine = tallies[static_cast<std::size_t>(r)];
                mine.played_from = player.ticks;
                ++connected;
                beast::flat_buffer buffer;
                while (std::chrono::steady_clock::now() < ends) {
                    ws->read(buffer);
                    const auto* bytes = static_cast<const std::uint8_t*>(buffer.data().data());
                    std::uint64_t tick = 0;
                    for (int i = 7; i >= 0; --i) tick = tick << 8 | bytes[i];
                    mine.ticks.insert(tick);
                    buffer.clear();
                }
                mine.played_to = player.ticks;
                ws->close(websocket::close_code::normal);
            } catch (const std::exception&) {
                tallies[static_cast<std::size_t>(r)].failed = true;
            }
        });
    }
    EXPECT_TRUE(wait_for([&] { return connected == readers; }));
    // Dropped within the silence limit and a bit, while the others keep reading.
    const auto dropped_by = std::chrono::steady_clock::now() + silence * 2 + 5s;
    EXPECT_TRUE(wait_for([&] { return server->viewers() == readers; }, 30s));
    EXPECT_LE(std::chrono::steady_clock::now(), dropped_by);
    for (std::thread& thread : threads) thread.join();
    player.stop();

    // Measured on the player's ticks, not the clock: on a busy machine the hundred
    // handshakes take seconds, and a server thread held up for longer than its hand-off
    // queue or a viewer's backlog (a second of frames each) loses that second, for every
    // viewer at once (seen: two such seconds in eight under three sanitizer suites at
    // once). A stalled viewer that held the server's thread would stop the others for
    // good, as its own drop would wait on the same thread.
    for (const tally& t : tallies) {
        ASSERT_FALSE(t.failed);
        ASSERT_FALSE(t.ticks.empty());
        const double span = static_cast<double>(*t.ticks.rbegin() - *t.ticks.begin() + 1);
        EXPECT_GE(static_cast<double>(t.ticks.size()) / span, 0.5) << missing_ticks(t.ticks);
        EXPECT_GE(span, 0.8 * static_cast<double>(t.played_to - t.played_from))
            << "ticks " << *t.ticks.begin() << ".." << *t.ticks.rbegin() << " of " << t.played_from << ".."
            << t.played_to;
    }
    // For bench/web_figures: how late the player's ticks started and how long consume took.
    std::vector<double> lateness = player.lateness;
    std::sort(lateness.begin(), lateness.end());
    std::vector<double> consume = player.consume_ms;
    std::sort(consume.begin(), consume.end());
    if (!lateness.empty())
        std::printf("ticks %zu, tick lateness p50 %.3f ms p99 %.3f ms, consume p99 %.4f ms max %.4f ms\n",
                    lateness.size(), lateness[lateness.size() / 2], lateness[lateness.size() * 99 / 100],
                    consume[consume.size() * 99 / 100], consume.back());
}

// Whether the peer has closed `socket` (end of stream or a reset), without waiting.
bool closed_by_server(tcp::socket& socket) {
    socket.non_blocking(true);
    char byte;
    beast::error_code error;
    socket.read_some(asio::buffer(&byte, 1), error);
    return error && error != asio::error::would_block;
}

// Idle connections beyond the cap (a client that opens many and sends nothing) close the
// ones that waited longest, so the server holds no more than its cap and every new
// request is served; viewers take three quarters of the cap at most.
TEST_F(server_fixture, connections_beyond_the_cap_close_the_longest_idle_and_requests_go_on) {
    web_limits limits;
    limits.connections = 32;
    start(limits);
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(connect());
    // Accepted, and all but the newest 32 closed again.
    EXPECT_TRUE(wait_for([&] {
        return std::count_if(idle.begin(), idle.end(), [](tcp::socket& s) { return closed_by_server(s); }) >= 300 - 32;
    }, 30s));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(request(http::verb::get, "/api/state").result_int(), 200);
    EXPECT_FALSE(closed_by_server(idle.back())) << "the newest idle connection was closed before older ones";

    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> viewers;
    for (int i = 0; i < 24; ++i) viewers.push_back(viewer());
    EXPECT_TRUE(wait_for([&] { return server->viewers() == 24; }));
    const std::string one_more = raw_exchange(
        "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(status_of(one_more), 503) << one_more;
    EXPECT_EQ(request(http::verb::get, "/api/state").result_int(), 200);
    const std::uint64_t tick = next_tick(*viewers.front());
    EXPECT_GT(next_tick(*viewers.back()), tick - 1);
}

// The id of the server's thread, which it names glowgrid-web.
pid_t web_thread() {
    DIR* tasks = opendir("/proc/self/task");
    pid_t found = 0;
    while (const dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        std::ifstream comm("/proc/self/task/" + std::string(entry->d_name) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "glowgrid-web") found = std::atoi(entry->d_name);
    }
    if (tasks != nullptr) closedir(tasks);
    return found;
}

// The CPU time a thread has used, in clock ticks, from its /proc stat file open as `stat`
// (opened beforehand: it is read while no descriptor is left, and without streams, whose
// types UBSan would check for the first time through a pipe).
long cpu_ticks(int stat) {
    char text[1024];
    const ssize_t n = pread(stat, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* field = std::strrchr(text, ')');
    if (field == nullptr) return -1;
    // utime and stime are the 14th and 15th fields; field k follows the (k - 2)th space
    // after the name.
    long ticks = 0;
    for (int k = 3; k <= 15 && field != nullptr; ++k) {
        field = std::strchr(field + 1, ' ');
        if (field != nullptr && k >= 14) ticks += std::strtol(field + 1, nullptr, 10);
    }
    return ticks;
}

// With every descriptor of the process taken, a connection the server cannot accept is
// closed (not left to wait in the queue), accepting pauses instead of failing again at
// once (which held the web thread at 100 %), and once descriptors are free the server
// takes connections again.
TEST_F(server_fixture, out_of_descriptors_the_server_sheds_and_waits_then_recovers) {
    // No connection before: one that ends after the descriptors are taken would free one.
    // The test's own sockets need their reactor's descriptors made beforehand.
    start();
    tcp::socket(io).open(tcp::v4());
    const pid_t thread = web_thread();
    ASSERT_NE(thread, 0);
    const int thread_stat = open(("/proc/self/task/" + std::to_string(thread) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(thread_stat, 0);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Under UBSan a type met for the first time is checked through a pipe, which a full
    // table refuses: the types met while it is full are met beforehand (the player's
    // frames, the error categories the server and the test compare).
    EXPECT_TRUE(wait_for([&] { return player.ticks >= 2; }));
    EXPECT_TRUE(beast::error_code(asio::error::eof).failed());
    EXPECT_TRUE(beast::error_code(asio::error::connection_reset) != boost::system::errc::too_many_files_open_in_system);
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_FALSE(fillers.empty());

    // One descriptor for a client: its connection waits for an accept that has none, and
    // the server gives up its spare descriptor to take it and close it.
    close(fillers.back());
    fillers.pop_back();
    auto client = std::make_unique<tcp::socket>(io);
    beast::error_code error;
    client->connect({asio::ip::make_address("127.0.0.1"), server->port()}, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(wait_for([&] { return closed_by_server(*client); })) << "left waiting in the queue";

    // For a second a connection keeps waiting (made again whenever the server sheds it):
    // the web thread stays mostly idle.
    const long used_before = cpu_ticks(thread_stat);
    const auto window_ends = std::chrono::steady_clock::now() + 1s;
    wait_for([&] {
        if (closed_by_server(*client)) {
            client = std::make_unique<tcp::socket>(io);
            client->connect({asio::ip::make_address("127.0.0.1"), server->port()}, error);
        }
        return std::chrono::steady_clock::now() >= window_ends;
    }, 5s);
    const long used = cpu_ticks(thread_stat) - used_before;
    ASSERT_GE(used_before, 0);
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "the web thread used " << used << " clock ticks in 1 s";

    for (const int fd : fillers) close(fd);
    close(thread_stat);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    // Once a pause is over, connections are taken again.
    EXPECT_TRUE(still_serving());
}

// A listen address is checked by binding it and letting go at once: a free port, one that
// a listening socket holds, an address this machine does not have.
TEST(listen_check, says_whether_an_address_can_be_listened_on_and_keeps_nothing) {
    asio::io_context io;
    tcp::acceptor holder(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t held = holder.local_endpoint().port();
    tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t free_port = probe.local_endpoint().port();
    probe.close();
    struct case_t {
        web_settings settings;
        listen_check result;
        std::string why;
    };
    const case_t cases[] = {
        {{"127.0.0.1", free_port, "", {}}, listen_check::possible, ""},
        {{"::1", 0, "", {}}, listen_check::possible, ""},
        {{"127.0.0.1", held, "", {}}, listen_check::in_use,
         "cannot listen on 127.0.0.1:" + std::to_string(held) + ": another program holds that port"},
        {{"192.0.2.1", 8080, "", {}}, listen_check::refused,
         "cannot listen on 192.0.2.1:8080: 192.0.2.1 is not an address of this machine"},
        {{"2001:db8::1", 8080, "", {}}, listen_check::refused,
         "cannot listen on [2001:db8::1]:8080: 2001:db8::1 is not an address of this machine"},
        {{"0.0.0.0", 8080, "short", {}}, listen_check::refused, "web token must be 16 to 256 characters"},
    };
    for (const case_t& c : cases) {
        std::string why;
        EXPECT_EQ(check_listen(c.settings, why), c.result) << c.settings.address;
        EXPECT_TRUE(why.starts_with(c.why)) << why;
    }
    // The checked port was let go: a server takes it.
    web_test::fake_player player;
    web_server server(web_settings{"127.0.0.1", free_port, "", {}}, player);
    std::string why;
    EXPECT_TRUE(server.start(why)) << why;
}

// The machine's addresses come from its interfaces: one added to this namespace's
// loopback device, which is not a loopback address, comes first.
TEST(page_address, a_server_on_every_interface_is_named_by_the_machines_addresses) {
    ASSERT_EQ(std::system("ip addr add 192.0.2.7/32 dev lo"), 0);
    EXPECT_EQ(page_urls("0.0.0.0", 8080), (std::vector<std::string>{"http://192.0.2.7:8080/", "http://127.0.0.1:8080/"}));
    EXPECT_EQ(page_urls("127.0.0.1", 8080), (std::vector<std::string>{"http://127.0.0.1:8080/"}));
}

} // namespace
