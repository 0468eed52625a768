// Many DDP outputs from one player: for 1, 100, 1,000 and 5,000 outputs (or the counts
// given), the CPU the sending thread uses, the tick rate it keeps against the 23.3 ticks
// a second of real-time play, and the spread of a tick, from the first output's pushed
// packet to the last one's as a receiver's kernel timestamps them: how far apart boards
// side by side change. Each count is measured twice in the same run: through an output
// set (one batch a tick, sendmmsg on shared sockets, every push after all the data) and
// as a plain sendto loop of the same datagrams, each output encoded and sent in turn.
//
// The outputs send to 127.0.X.Y:4048, one address each; one receiving socket takes them
// all, keeps only the pushed packets (a socket filter drops the rest in the kernel) and
// reads the tick from the frame itself. Run in a network namespace of its own, as
// bench/output_spread_figures does.
//   output_spread [SECONDS] [COUNT,COUNT,...]
#include "outputs/ddp_encoder.h"
#include "outputs/levels.h"
#include "outputs/output_set.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace glowgrid;

constexpr std::int64_t tick_ns = 43'000'000; // a tick of real-time play
constexpr int port = 4048;
// The tick rides in the frame: three LEDs at the end, in the pushed packet, each a digit
// 0..63 of the tick, red at gamma 1 so that every level has its own value.
constexpr std::size_t tick_leds[3] = {573, 574, 575};
constexpr std::size_t pushed_data_at = 1440; // where the second DDP packet's data starts

std::int64_t now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string address_of(int output) {
    return "127.0." + std::to_string(1 + output / 250) + "." + std::to_string(1 + output % 250);
}

show::panel_frame panel_of(std::uint32_t tick) {
    show::panel_frame panel{};
    for (std::size_t i = 0; i < 570; ++i) panel[i] = static_cast<std::uint8_t>((i * 7 + tick * 5) % 64);
    for (std::size_t d = 0; d < 3; ++d) panel[tick_leds[d]] = static_cast<std::uint8_t>((tick >> (6 * d)) & 63);
    return panel;
}

// Takes every pushed packet and keeps, per tick, the first and last arrival and how many came.
class receiver {
public:
    receiver() {
        // A few sockets on the port share the datagrams (SO_REUSEPORT, by address), as
        // boards side by side each have their own: senders on several threads do not
        // all queue behind one socket's lock.
        for (int& fd : fds_) {
            fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const int big = 64 << 20;
            if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            // Only DDP packets with the push flag: byte 0 of the payload (8 after the UDP header) has bit 0.
            static sock_filter code[] = {
                BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 8),
                BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x01),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, 0xffff),
                BPF_STMT(BPF_RET | BPF_K, 0),
            };
            sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
            setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot bind 4048");
        }
        const auto curve = level_curve(1.0, 100);
        for (int l = 0; l < 64; ++l) level_of_[curve[static_cast<std::size_t>(l)]] = l;
        worker_ = std::thread([this] { run(); });
    }
    ~receiver() {
        stop_ = true;
        worker_.join();
        for (const int fd : fds_) close(fd);
    }

    struct tick_arrivals {
        std::int64_t first_ns = 0, last_ns = 0;
        int count = 0;
    };

    // The receiving thread's CPU time so far, in seconds.
    double cpu_seconds() {
        clockid_t id{};
        pthread_getcpuclockid(worker_.native_handle(), &id);
        return static_cast<double>(now_ns(id)) / 1e9;
    }

    std::map<std::uint32_t, tick_arrivals> take() {
        std::lock_guard lock(mutex_);
        return std::move(ticks_);
    }

private:
    void run() {
        constexpr unsigned batch = 1024;
        std::vector<std::array<std::uint8_t, 512>> buffers(batch);
        std::vector<std::array<char, 128>> controls(batch);
        std::vector<iovec> pieces(batch);
        std::vector<mmsghdr> messages(batch);
        while (!stop_) {
            bool any = false;
            for (const int fd : fds_) {
                for (unsigned i = 0; i < batch; ++i) {
                    pieces[i] = {buffers[i].data(), buffers[i].size()};
                    messages[i] = {};
                    messages[i].msg_hdr.msg_iov = &pieces[i];
                    messages[i].msg_hdr.msg_iovlen = 1;
                    messages[i].msg_hdr.msg_control = controls[i].data();
                    messages[i].msg_hdr.msg_controllen = controls[i].size();
                }
                // Read without waiting, and sleep in between: a receiver that sleeps on
                // the socket would be woken by every datagram, at the sender's cost, which
                // a board on the network does not charge. The kernel's timestamps keep the
                // arrival times.
                const int got = recvmmsg(fd, messages.data(), batch, MSG_DONTWAIT, nullptr);
                if (got <= 0) continue;
                any = true;
                take_in(messages, buffers, got);
            }
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void take_in(const std::vector<mmsghdr>& messages, const std::vector<std::array<std::uint8_t, 512>>& buffers,
                 int got) {
        const std::lock_guard lock(mutex_);
        for (int i = 0; i < got; ++i) {
            const auto& m = messages[static_cast<std::size_t>(i)];
            const std::uint8_t* d = buffers[static_cast<std::size_t>(i)].data();
            const std::size_t length = m.msg_len;
            const std::size_t data_at = 10;
            if (length < data_at + 288) continue;
            std::int64_t at = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr); c != nullptr;
                 c = CMSG_NXTHDR(const_cast<msghdr*>(&m.msg_hdr), c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    at = static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
                }
            }
            std::uint32_t tick = 0;
            for (std::size_t digit = 0; digit < 3; ++digit) {
                const std::size_t red = data_at + 3 * tick_leds[digit] - pushed_data_at;
                tick |= static_cast<std::uint32_t>(level_of_[d[red]]) << (6 * digit);
            }
            tick_arrivals& t = ticks_[tick];
            if (t.count == 0 || at < t.first_ns) t.first_ns = at;
            if (t.count == 0 || at > t.last_ns) t.last_ns = at;
            ++t.count;
        }
    }

    std::array<int, 4> fds_{};
    std::array<int, 256> level_of_{};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<std::uint32_t, tick_arrivals> ticks_;
    std::thread worker_;
};

// The sending under test: hands tick n's panel to every output.
class sender {
public:
    virtual ~sender() = default;
    virtual void send(const show::panel_frame& panel, std::uint32_t tick) = 0;
};

std::string url_of(int output) { return "ddp://" + address_of(output) + "?gamma=1"; }

class set_sender final : public sender {
public:
    explicit set_sender(int outputs) {
        std::vector<output_settings> wanted;
        for (int i = 0; i < outputs; ++i) {
            output_settings s;
            std::string why;
            if (!parse_output_url(url_of(i), s, why)) throw std::runtime_error(why);
            wanted.push_back(s);
        }
        std::string why;
        if (!set_.update(wanted, why)) throw std::runtime_error(why);
    }
    void send(const show::panel_frame& panel, std::uint32_t tick) override {
        set_.consume(frame{panel, tick, true, false, {}});
    }

private:
    output_set set_;
};

// The same datagrams, each output's channels encoded and sent with sendto, one after another.
class sendto_loop final : public sender {
public:
    explicit sendto_loop(int outputs) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int big = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        output_settings s;
        std::string why;
        parse_output_url(url_of(0), s, why);
        layout_ = make_channel_layout(s, wiring_from_settings(s.wiring));
        for (int i = 0; i < outputs; ++i) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            inet_pton(AF_INET, address_of(i).c_str(), &a.sin_addr);
            addresses_.push_back(a);
            encoders_.emplace_back(layout_.channel_count(), 3);
        }
        channels_.resize(static_cast<std::size_t>(layout_.channel_count()));
    }
    ~sendto_loop() override { close(fd_); }
    void send(const show::panel_frame& panel, std::uint32_t) override {
        for (std::size_t i = 0; i < encoders_.size(); ++i) {
            panel_to_channels(layout_, panel, channels_);
            for (const datagram& d : encoders_[i].encode(channels_))
                sendto(fd_, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&addresses_[i]), sizeof addresses_[i]);
        }
    }

private:
    int fd_ = -1;
    channel_layout layout_;
    std::vector<sockaddr_in> addresses_;
    std::vector<ddp_encoder> encoders_;
    std::vector<std::uint8_t> channels_;
};

struct figures {
    double player_cpu_percent = 0; // the thread that plays, alone
    double cpu_percent = 0, ticks_per_second = 0, spread_median_ms = 0, spread_p99_ms = 0, work_median_ms = 0;
    double complete_percent = 0; // ticks whose every output's push arrived
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)))];
}

// Plays ticks every 43 ms (a late tick starts at once, the time lost is not caught up,
// as the player drops what is left of a tick) for `seconds`.
figures measure(sender& out, int outputs, double seconds, std::uint32_t& tick) {
    receiver wire;
    std::vector<double> work;
    const std::int64_t start = now_ns(CLOCK_MONOTONIC);
    const std::int64_t cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
    const std::int64_t process_start = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    const double receiving_start = wire.cpu_seconds();
    std::int64_t due = start;
    int played = 0;
    const std::uint32_t first_tick = tick;
    while (now_ns(CLOCK_MONOTONIC) - start < static_cast<std::int64_t>(seconds * 1e9)) {
        const timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const show::panel_frame panel = panel_of(++tick);
        const std::int64_t began = now_ns(CLOCK_MONOTONIC);
        out.send(panel, tick);
        const std::int64_t ended = now_ns(CLOCK_MONOTONIC);
        work.push_back(static_cast<double>(ended - began) / 1e6);
        ++played;
        due = std::max(due + tick_ns, ended);
    }
    const double elapsed = static_cast<double>(now_ns(CLOCK_MONOTONIC) - start) / 1e9;
    const double cpu = static_cast<double>(now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start) / 1e9;
    // Every thread but the receiver's: the player's and the senders that help it.
    const double sending = static_cast<double>(now_ns(CLOCK_PROCESS_CPUTIME_ID) - process_start) / 1e9 -
                           (wire.cpu_seconds() - receiving_start);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last pushes arrive
    const auto arrivals = wire.take();
    std::vector<double> spreads;
    int complete = 0;
    for (const auto& [t, a] : arrivals) {
        if (t <= first_tick || t > tick) continue;
        if (a.count == outputs) ++complete;
        spreads.push_back(static_cast<double>(a.last_ns - a.first_ns) / 1e6);
    }
    figures f;
    f.player_cpu_percent = 100.0 * cpu / elapsed;
    f.cpu_percent = 100.0 * sending / elapsed;
    f.ticks_per_second = played / elapsed;
    f.spread_median_ms = percentile(spreads, 0.5);
    f.spread_p99_ms = percentile(spreads, 0.99);
    f.work_median_ms = percentile(work, 0.5);
    f.complete_percent = played > 0 ? 100.0 * complete / played : 0;
    return f;
}

void print(const char* how, int outputs, const figures& f) {
    std::printf("%-12s %7d  %6.1f %%  %6.1f %%  %5.1f ticks/s  %7.2f ms  %7.2f ms  %7.2f ms  %5.1f %%\n", how, outputs,
                f.cpu_percent, f.player_cpu_percent, f.ticks_per_second, f.spread_median_ms, f.spread_p99_ms,
                f.work_median_ms, f.complete_percent);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 5.0;
    std::vector<int> counts = {1, 100, 1000, 5000};
    if (argc > 2) {
        counts.clear();
        std::stringstream list(argv[2]);
        for (std::string item; std::getline(list, item, ',');) counts.push_back(std::stoi(item));
    }
    std::printf("%.0f s each; real-time play is %.1f ticks/s; spread: first to last push of a tick at the receiver\n",
                seconds, 1e9 / tick_ns);
    std::printf("CPU: all sending threads, in %% of one core; player: the playing thread alone\n");
    std::printf("%-12s %7s  %8s  %8s  %13s  %10s  %10s  %10s  %7s\n", "sending", "outputs", "CPU", "player", "rate",
                "spread", "spread p99", "tick work", "whole");
    std::uint32_t tick = 0;
    for (const int outputs : counts) {
        {
            set_sender batched(outputs);
            print("batched", outputs, measure(batched, outputs, seconds, tick));
        }
        {
            sendto_loop plain(outputs);
            print("sendto loop", outputs, measure(plain, outputs, seconds, tick));
        }
    }
    return 0;
}
