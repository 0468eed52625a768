// Writes web_session_fuzz's seeds into the folder named on the command line: a script
// for each way a peer uses a connection, for the fuzzer to start from.
#include "web_session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using web_session::client_message;
using web_session::writer;

const std::string host = "Host: 127.0.0.1:8080\r\n";
const std::string upgrade = "GET /live HTTP/1.1\r\n" + host +
                            "Origin: http://127.0.0.1:8080\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

std::string command(const std::string& name, const std::string& more = "") {
    const std::string body = "{\"command\":\"" + name + "\"}";
    return "POST /api/command HTTP/1.1\r\n" + host + more + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<std::pair<std::string, std::string>> seeds() {
    std::vector<std::pair<std::string, std::string>> all;
    // Requests one after another on one connection, then its end.
    all.emplace_back("keep_alive", writer(false)
                                       .open_connection()
                                       .send_bytes(0, "GET /api/state HTTP/1.1\r\n" + host + "\r\n")
                                       .read_answers(0)
                                       .send_bytes(0, "GET / HTTP/1.1\r\n" + host + "If-None-Match: \"x\"\r\n\r\n")
                                       .send_bytes(0, command("pause"))
                                       .read_answers(0)
                                       .send_bytes(0, "HEAD /app.js HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")
                                       .half_close_connection(0)
                                       .read_answers(0)
                                       .bytes());
    // The token: missing, then given.
    all.emplace_back("token", writer(true)
                                  .open_connection()
                                  .send_bytes(0, command("step"))
                                  .read_answers(0)
                                  .send_bytes(0, command("step", "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n"))
                                  .send_bytes(0, command("step", "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n"))
                                  .send_bytes(0, command("step", "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n"))
                                  .read_answers(0)
                                  .bytes());
    // A viewer: the upgrade, frames, messages of its own, a ping and a close.
    all.emplace_back("viewer", writer(false)
                                   .open_connection()
                                   .send_bytes(0, upgrade)
                                   .hand_frame(true)
                                   .hand_frame(false, true)
                                   .hand_frame(false, true)
                                   .read_answers(0)
                                   .send_bytes(0, client_message(1, "hello"))
                                   .send_bytes(0, client_message(2, std::string(100, 'x'), false))
                                   .send_bytes(0, client_message(0, std::string(100, 'y')))
                                   .send_bytes(0, client_message(9, "ping"))
                                   .hand_frame(true)
                                   .read_answers(0)
                                   .send_bytes(0, client_message(8, std::string("\x03\xe8", 2)))
                                   .read_answers(0)
                                   .bytes());
    // A viewer that sends a message over the limit, and one that never reads.
    std::string huge = "\x82\xff";
    huge += std::string("\0\0\0\0\0\1\0\0", 8) + std::string(4, '\0');
    writer stalled(false);
    stalled.open_connection().send_bytes(0, upgrade).open_connection().send_bytes(1, upgrade + huge + std::string(200, 'z'));
    for (int i = 0; i < 30; ++i) stalled.hand_frame(true);
    all.emplace_back("stalled", stalled.let_time_pass(3).read_answers(1).bytes());
    // Time running out: a request sent in part, a viewer that answers nothing.
    all.emplace_back("timeouts", writer(false)
                                     .open_connection()
                                     .send_bytes(0, "GET /api/state HTTP/1.1\r\nHo")
                                     .open_connection()
                                     .send_bytes(1, upgrade)
                                     .let_time_pass(3)
                                     .read_answers(0)
                                     .read_answers(1)
                                     .bytes());
    // More connections than the cap: idle ones closed, then viewers beyond theirs refused.
    writer crowd(false);
    for (int i = 0; i < 8; ++i) crowd.open_connection();
    crowd.send_bytes(7, "GET /api/state HTTP/1.1\r\n" + host + "\r\n").read_answers(7);
    for (int i = 0; i < 8; ++i) crowd.send_bytes(static_cast<std::uint8_t>(i), upgrade);
    all.emplace_back("crowd", crowd.hand_frame(true).read_answers(0).drop_connection(0).drop_connection(1).bytes());
    // At the cap with no connection waiting for a request (viewers, and two whose
    // answers to pipelined requests fill their buffers unread): the newest is refused.
    writer busy(false);
    for (int i = 0; i < 4; ++i) busy.open_connection().send_bytes(static_cast<std::uint8_t>(i), upgrade);
    std::string pipelined;
    for (int i = 0; i < 40; ++i) pipelined += "GET /app.js HTTP/1.1\r\n" + host + "\r\n";
    busy.open_connection().send_bytes(4, pipelined).open_connection().send_bytes(5, pipelined);
    all.emplace_back("busy", busy.open_connection().read_answers(6).bytes());
    // Other names and other sites, and a request the parser refuses.
    all.emplace_back("misdirected",
                     writer(false)
                         .open_connection()
                         .send_bytes(0, "GET /api/state HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n")
                         .open_connection()
                         .send_bytes(1, "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n"
                                        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Key: "
                                        "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                         .open_connection()
                         .send_bytes(2, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n")
                         .open_connection()
                         .send_bytes(3, "GARBAGE\r\n\r\n")
                         .read_answers(0)
                         .read_answers(1)
                         .read_answers(2)
                         .read_answers(3)
                         .bytes());
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_session_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const auto& [name, bytes] : seeds()) {
        std::ofstream file(std::filesystem::path(argv[1]) / name, std::ios::binary | std::ios::trunc);
        file << bytes;
        if (!file) {
            std::fprintf(stderr, "web_session_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
