// What the network output tests share: a UDP socket to receive on, a DDP receiver
// written from the protocol's description, standard error caught in a file, lines read
// from a helper program, and the panels and values the tests send and expect.
#pragma once

#include "host_io/log_line.h"
#include "outputs/levels.h"
#include "outputs/output.h"
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace output_tests {

using bytes = std::vector<std::uint8_t>;
using clock = std::chrono::steady_clock;

// A picture that differs in every frame and at every position, all levels 0..63.
inline show::panel_frame test_panel(int frame) {
    show::panel_frame panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>((i * 7 + frame * 5) % 64);
    return panel;
}

// The values an output with these settings must send for the panel, worked out from
// the map and the curve directly: red LEDs, 3 channels each.
inline bytes expected_red_channels(const std::string& url, const show::panel_frame& panel) {
    glowgrid::output_settings s;
    std::string why;
    if (!glowgrid::parse_output_url(url, s, why)) throw std::runtime_error(why);
    const glowgrid::wiring_map map = glowgrid::wiring_from_settings(s.wiring);
    const auto curve = glowgrid::level_curve(s.gamma, s.brightness);
    bytes values(static_cast<std::size_t>(map.led_count) * 3, 0);
    for (std::size_t i = 0; i < panel.size(); ++i) values[3 * static_cast<std::size_t>(map.led[i])] = curve[panel[i]];
    return values;
}

inline void hand_over(glowgrid::output& out, const show::panel_frame& panel, std::uint64_t tick) {
    glowgrid::frame shown{panel, tick, true, false, {}};
    out.consume(shown);
}

class udp_socket {
public:
    // Bound to port on a loopback address (127.0.0.1 unless told; "::1" for IPv6, or
    // "0.0.0.0" for every IPv4 address, which then tells each datagram's destination).
    explicit udp_socket(int port, const char* loopback = "127.0.0.1") {
        const bool v6 = std::string(loopback).find(':') != std::string::npos;
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int big = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        int bound = -1;
        if (v6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, loopback, &a.sin6_addr);
            bound = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            const int on = 1;
            setsockopt(fd_, SOL_IP, IP_PKTINFO, &on, sizeof on);
            // Bound also to an address this machine does not have yet, which a test adds later.
            setsockopt(fd_, IPPROTO_IP, IP_FREEBIND, &on, sizeof on);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, loopback, &a.sin_addr);
            bound = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (bound != 0) throw std::runtime_error("cannot bind");
    }
    ~udp_socket() { close(fd_); }
    udp_socket(const udp_socket&) = delete;
    udp_socket& operator=(const udp_socket&) = delete;

    // The next datagram, or nothing within wait; `destination` gets the IPv4 address
    // it was sent to.
    std::optional<bytes> receive(std::chrono::milliseconds wait, std::string* destination = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
        bytes data(65536);
        iovec piece{data.data(), data.size()};
        alignas(cmsghdr) char control[256];
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &message, 0);
        if (n < 0) return std::nullopt;
        data.resize(static_cast<std::size_t>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); destination != nullptr && c != nullptr;
             c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            char text[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
            *destination = text;
        }
        return data;
    }

private:
    int fd_ = -1;
};

// DDP as its description has it: a 10-byte header (flags with version bits 01 and the
// push bit 0x01, a sequence nibble, the data type, the destination id, a 32-bit offset
// and a 16-bit length, most significant byte first), then the data at that offset of
// the frame. A packet with push completes a frame.
struct ddp_packet {
    int version;
    bool push;
    int sequence;
    int data_type;
    int destination;
    std::uint32_t offset;
    bytes data;
};

inline std::optional<ddp_packet> read_ddp(const bytes& d) {
    if (d.size() < 10) return std::nullopt;
    ddp_packet p;
    p.version = d[0] >> 6;
    p.push = (d[0] & 0x01) != 0;
    p.sequence = d[1] & 0x0f;
    p.data_type = d[2];
    p.destination = d[3];
    p.offset = (std::uint32_t{d[4]} << 24) | (std::uint32_t{d[5]} << 16) | (std::uint32_t{d[6]} << 8) | d[7];
    const std::size_t length = (std::size_t{d[8]} << 8) | d[9];
    if (d.size() != 10 + length) return std::nullopt;
    p.data.assign(d.begin() + 10, d.end());
    return p;
}

class ddp_receiver {
public:
    explicit ddp_receiver(int port, const char* loopback = "127.0.0.1") : socket_(port, loopback) {}

    // The next complete frame (the data up to the pushed packet's end), or nothing. What
    // has arrived is read even when the wait is over (a test descheduled on a busy
    // machine, or a wait of 0 to take what is queued).
    std::optional<bytes> frame(std::chrono::milliseconds wait) {
        const auto until = clock::now() + wait;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
            const auto data = socket_.receive(std::max(left, std::chrono::milliseconds(0)));
            if (!data) return std::nullopt;
            const auto p = read_ddp(*data);
            if (!p || p->version != 1) {
                ++bad_packets;
                continue;
            }
            if (last_sequence_ != 0 && p->sequence != last_sequence_ % 15 + 1) ++sequence_gaps;
            last_sequence_ = p->sequence;
            if (building_.size() < p->offset + p->data.size()) building_.resize(p->offset + p->data.size());
            std::copy(p->data.begin(), p->data.end(), building_.begin() + p->offset);
            if (p->push) {
                bytes done = building_;
                building_.clear();
                return done;
            }
        } while (clock::now() < until);
        return std::nullopt;
    }

    int bad_packets = 0;
    int sequence_gaps = 0;

private:
    udp_socket socket_;
    bytes building_;
    int last_sequence_ = 0;
};

// Standard error goes to a file for the fixture's life, so a test can read what the
// outputs said.
class stderr_capture {
public:
    stderr_capture() : path_("/tmp/output_stderr_" + std::to_string(getpid())) {
        saved_ = dup(STDERR_FILENO);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~stderr_capture() {
        glowgrid::log_flush(std::chrono::seconds(10));
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        unlink(path_.c_str());
    }
    // What was said so far: the outputs' lines are written by the log's own thread.
    std::string text() const {
        glowgrid::log_flush(std::chrono::seconds(10));
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int count(const std::string& what) const {
        const std::string all = text();
        int n = 0;
        for (auto at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
        return n;
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Lines from a helper program's standard output, read as they come.
class line_reader {
public:
    explicit line_reader(int fd) : fd_(fd) {}
    ~line_reader() { close(fd_); }
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    std::optional<std::string> next(std::chrono::milliseconds wait) {
        const auto until = clock::now() + wait;
        for (;;) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// Puts name at address in the test's own hosts file (after the machine's lines), or
// takes it out when address is empty; several names are given as "name address" pairs.
// Rewritten in place: it is a bind mount (in_own_network.sh).
inline void set_hosts(const std::vector<std::pair<std::string, std::string>>& names) {
    static const std::string machine = [] {
        std::ifstream in("/etc/hosts");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    std::ofstream out("/etc/hosts", std::ios::trunc);
    out << machine;
    for (const auto& [name, address] : names)
        if (!address.empty()) out << address << ' ' << name << '\n';
}

inline void set_host(const std::string& name, const std::string& address) { set_hosts({{name, address}}); }

inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

inline bytes from_hex(const std::string& hex) {
    bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string receivers_dir() { return std::string(SHOW_SOURCE_DIR) + "/tests/sim/outputs/receivers"; }

} // namespace output_tests
