// Encoding and sending one frame per protocol: the panel through the wiring and the
// curve, the packets built and handed to the loopback (a bound socket that nobody
// reads, so nothing is refused). Run inside a network namespace of its own, as
// bench/output_figures does.
#include "outputs/output_set.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

// A socket bound at the port, so the loopback takes the datagrams without an ICMP answer.
int bound_socket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot bind");
    return fd;
}

void send_frames(benchmark::State& state, const char* url, int port) {
    const int sink = bound_socket(port);
    glowgrid::output_settings settings;
    std::string why;
    if (!glowgrid::parse_output_url(url, settings, why)) throw std::runtime_error(why);
    auto out = glowgrid::open_output(settings, why);
    show::panel_frame panel{};
    std::uint64_t tick = 0;
    for (auto _ : state) {
        // A new picture every frame, as the show draws one.
        panel[tick % panel.size()] = static_cast<std::uint8_t>(tick % 64);
        glowgrid::frame shown{panel, ++tick, true, false, {}};
        out->consume(shown);
    }
    const auto status = out->status();
    state.counters["packets_per_frame"] = static_cast<double>(status.packets_sent) / static_cast<double>(tick);
    state.counters["errors"] = static_cast<double>(status.errors);
    out->close();
    close(sink);
}

void ddp_frame(benchmark::State& state) { send_frames(state, "ddp://127.0.0.1?tiles=3x3&zigzag=yes", 4048); }
void e131_frame(benchmark::State& state) {
    send_frames(state, "e131://127.0.0.1?tiles=3x3&zigzag=yes&cid=0123abcd-4567-89ab-cdef-0123456789ab", 5568);
}
void artnet_frame(benchmark::State& state) { send_frames(state, "artnet://127.0.0.1?tiles=3x3&zigzag=yes", 6454); }

BENCHMARK(ddp_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(e131_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(artnet_frame)->Unit(benchmark::kMicrosecond);

} // namespace
