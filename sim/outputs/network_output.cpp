// The three network outputs: one UDP socket each, sending from the player's thread
// without ever waiting (non-blocking sends; names resolved on a thread of their own).
// Faults are counted and reported through fault_report; the show never sees them.
#include "outputs/network_output.h"

#include "host/log_line.h"
#include "outputs/artnet_encoder.h"
#include "outputs/cid_store.h"
#include "outputs/ddp_encoder.h"
#include "outputs/e131_encoder.h"
#include "outputs/fault_report.h"
#include "outputs/levels.h"
#include "outputs/name_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace glowgrid {
namespace {

// Receivers time out without data; a frame is repeated at least this often.
constexpr std::int64_t keep_alive_ms = 1000;
// How often a socket that cannot send (no route to its receiver, an address of this
// machine that went away) is made anew.
constexpr std::int64_t reconnect_ms = 1000;

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

using address = socket_address;

std::string address_text(const address& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (a.storage.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a.storage);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

address multicast_group(int universe, int port) {
    address a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    v4->sin_addr.s_addr = htonl(0xefff0000u | static_cast<std::uint32_t>(universe & 0xffff));
    a.length = sizeof(sockaddr_in);
    return a;
}

using encoder = std::variant<ddp_encoder, e131_encoder, artnet_encoder>;

class network_output final : public output {
public:
    network_output(const output_settings& settings, const channel_layout& layout, encoder coder)
        : output(settings, layout.wiring), layout_(layout), coder_(std::move(coder)),
          channels_(static_cast<std::size_t>(layout.channel_count()), 0),
          last_sent_(channels_.size(), 0),
          port_(settings.port != 0 ? settings.port : default_port(settings.protocol)) {
        // A socket that cannot be made (no descriptor left) fails the opening, so that the
        // output is refused by name instead of never sending.
        if (settings.multicast) {
            if (!use_address(multicast_group(settings.universe < 0 ? 1 : settings.universe, port_)))
                open_error_ = std::strerror(errno);
            set_state("sending");
            return;
        }
        // An address in the URL needs no lookup and no thread.
        std::string error;
        if (const auto numeric = resolve_address(settings.host, port_, true, error)) {
            if (!use_address(*numeric)) open_error_ = std::strerror(errno);
            // A receiver without a route from here has said so already.
            if (!faults_.in_fault()) set_state("sending");
        } else {
            lookups_ = std::make_unique<name_resolver>(settings.host, port_);
            set_state("resolving " + settings.host);
        }
    }

    ~network_output() override { close(); }

    // Why the output could not be opened; empty when it was.
    const std::string& open_error() const { return open_error_; }

    void consume(const frame& shown) override {
        if (closed_) return;
        const std::int64_t now = steady_ms();
        take_new_address(now);
        panel_to_channels(layout_, shown.panel, channels_);
        const bool changed = never_sent_ || channels_ != last_sent_;
        const bool due = now - last_send_ms_ >= keep_alive_ms;
        const bool send = settings().send == send_policy::every_frame ? shown.stepped || changed || due : changed || due;
        if (!send) {
            notice_pending_error(now);
            return;
        }
        if (!current_) {
            if (!lookup_error_.empty()) report_failure(now, "cannot resolve " + settings().host + ": " + lookup_error_);
            return;
        }
        if ((socket_ < 0 || !connected_) && !reconnect(now)) return;
        last_send_ms_ = now;
        never_sent_ = false;
        last_sent_ = channels_;
        const std::span<const datagram> packets =
            std::visit([this](auto& coder) { return coder.encode(channels_); }, coder_);
        send_all(now, packets);
    }

    output_status status() const override {
        output_status s;
        s.name = settings().url;
        s.packets_sent = packets_sent_.load(std::memory_order_relaxed);
        s.errors = errors_.load(std::memory_order_relaxed);
        std::lock_guard lock(state_mutex_);
        s.state = state_;
        return s;
    }

    void close() override {
        if (closed_) return;
        closed_ = true;
        // Receivers drop a source that sends stream-terminated packets at once, instead
        // of holding its last frame until their time-out.
        if (auto* e131 = std::get_if<e131_encoder>(&coder_); e131 != nullptr && socket_ >= 0 && !never_sent_) {
            for (int i = 0; i < 3; ++i) send_all(steady_ms(), e131->encode_termination());
        }
        lookups_.reset();
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        set_state("closed");
    }

private:
    void set_state(std::string state) {
        std::lock_guard lock(state_mutex_);
        state_ = std::move(state);
    }

    void take_new_address(std::int64_t now) {
        if (!lookups_ || lookups_->generation() == seen_generation_) return;
        const std::uint64_t generation = lookups_->generation();
        std::optional<address> latest;
        std::string error;
        if (!lookups_->try_take(latest, error)) return;
        seen_generation_ = generation;
        lookup_error_ = error;
        if (latest && !(current_ && *current_ == *latest)) {
            if (!use_address(*latest)) report_no_socket(now);
            if (!faults_.in_fault()) set_state("sending");
        } else if (!latest) {
            report_failure(now, "cannot resolve " + settings().host + ": " + error);
        }
    }

    // A new socket for the address; unicast sockets are connected, so that the system
    // reports an unreachable port on the next send. False, with errno, when no socket
    // could be made (no descriptor left).
    bool use_address(const address& a) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = socket(a.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        current_ = a;
        connected_ = settings().multicast;
        last_connect_ms_ = steady_ms();
        if (socket_ < 0) return false;
        // Art-Net is often sent to a network's broadcast address, which a socket may
        // only reach when it says so.
        const int yes = 1;
        if (a.storage.ss_family == AF_INET) setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        if (!connected_) connect_now(last_connect_ms_);
        return true;
    }

    // Connects the unicast socket to the current address; a failure (no route to it:
    // the network is down or not there yet) is reported and tried again later.
    bool connect_now(std::int64_t now) {
        if (connect(socket_, reinterpret_cast<const sockaddr*>(&current_->storage), current_->length) == 0) {
            connected_ = true;
            return true;
        }
        report_failure(now, send_error_text(errno));
        return false;
    }

    // Makes the socket anew and connects it, at most once every reconnect_ms; true once
    // it can send. A new socket, not just a new connection: one connected before keeps
    // the address this machine had then, and fails for as long as it is gone.
    bool reconnect(std::int64_t now) {
        if (now - last_connect_ms_ < reconnect_ms) {
            if (faults_.in_fault()) report_failure(now, faults_.fault());
            return false;
        }
        if (!use_address(*current_)) {
            report_no_socket(now);
            return false;
        }
        return connected_;
    }

    void report_no_socket(std::int64_t now) {
        report_failure(now, "cannot open a socket for " + address_text(*current_) + ": " + std::strerror(errno));
    }

    void send_all(std::int64_t now, std::span<const datagram> packets) {
        bool failed = false;
        for (const datagram& packet : packets) {
            ssize_t sent = 0;
            if (settings().multicast) {
                const address group = multicast_group(packet.universe, port_);
                sent = sendto(socket_, packet.bytes.data(), packet.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&group.storage), group.length);
            } else {
                sent = send(socket_, packet.bytes.data(), packet.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            // A refusal reports an earlier packet's ICMP answer, and this packet was not
            // sent: once more, so the frame goes out whole.
            if (sent < 0 && errno == ECONNREFUSED) {
                report_failure(now, send_error_text(errno));
                failed = true;
                sent = send(socket_, packet.bytes.data(), packet.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            if (sent < 0) {
                // A full buffer clears by itself and a refusal is the receiver's; any other
                // failure (no route, an address of this machine gone) may need a new socket.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED) connected_ = false;
                report_failure(now, send_error_text(errno));
                return;
            }
            packets_sent_.fetch_add(1, std::memory_order_relaxed);
        }
        if (!failed) report_success(now);
    }

    // An error the system queued for this socket since the last send (an ICMP "port
    // unreachable" for a connected socket), read without sending.
    void notice_pending_error(std::int64_t now) {
        if (socket_ < 0 || settings().multicast) return;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
            report_failure(now, send_error_text(error));
    }

    std::string send_error_text(int error) const {
        const std::string where = current_ ? address_text(*current_) : settings().host;
        if (error == ENETUNREACH || error == EHOSTUNREACH || error == EDESTADDRREQ)
            return "there is no route to " + where + " from this machine (is its network up?); glowgrid keeps trying";
        if (error == ECONNREFUSED) return "nothing receives at " + where + " (port unreachable)";
        if (error == EAGAIN || error == EWOULDBLOCK) return "the send buffer for " + where + " is full; frames dropped";
        return "cannot send to " + where + ": " + std::strerror(error);
    }

    void report_failure(std::int64_t now, const std::string& what) {
        errors_.fetch_add(1, std::memory_order_relaxed);
        if (faults_.failed(now, what)) {
            log_line("glowgrid: output " + settings().url + ": " + what);
            set_state(what);
        }
    }

    void report_success(std::int64_t now) {
        if (faults_.succeeded(now)) {
            log_line("glowgrid: output " + settings().url + ": sending again");
            set_state("sending");
        } else if (!faults_.in_fault() && never_reported_sending_) {
            set_state("sending");
        }
        never_reported_sending_ = false;
    }

    const channel_layout layout_;
    encoder coder_;
    std::vector<std::uint8_t> channels_;  // this frame's values
    std::vector<std::uint8_t> last_sent_; // the values last sent, for send=changes
    const int port_;
    int socket_ = -1;
    std::optional<address> current_;
    std::unique_ptr<name_resolver> lookups_; // only for a name
    std::uint64_t seen_generation_ = 0;
    std::string lookup_error_;            // the resolver's latest failure, empty when it resolved
    std::int64_t last_send_ms_ = 0;
    std::int64_t last_connect_ms_ = 0;    // when the socket last tried to connect
    bool connected_ = false;              // a unicast socket has its route, or no send failed since the socket was made
    bool never_sent_ = true;
    bool never_reported_sending_ = true;
    bool closed_ = false;
    fault_report faults_;
    std::atomic<std::uint64_t> packets_sent_{0};
    std::atomic<std::uint64_t> errors_{0};
    mutable std::mutex state_mutex_;
    std::string state_; // under state_mutex_
    std::string open_error_; // set by the constructor when no socket could be made
};

} // namespace

std::unique_ptr<output> open_network_output(const output_settings& settings, std::string& why) {
    wiring_map wiring;
    if (!load_wiring(settings.wiring, wiring, why)) return nullptr;
    const channel_layout layout = make_channel_layout(settings, wiring);
    const int channel_count = layout.channel_count();
    std::unique_ptr<network_output> out;
    switch (settings.protocol) {
    case output_protocol::ddp:
        out = std::make_unique<network_output>(settings, layout,
                                               encoder(std::in_place_type<ddp_encoder>, channel_count, settings.channels));
        break;
    case output_protocol::e131: {
        e131_source source;
        source.name = settings.source_name;
        source.priority = settings.priority;
        std::string note;
        if (!settings.cid.empty()) {
            parse_uuid_text(settings.cid, source.cid);
        } else if (!installation_cid(settings.cid_file, source.cid, note)) {
            why = "parameter cid-file: " + note;
            return nullptr;
        }
        if (!note.empty()) log_line("glowgrid: output " + settings.url + ": " + note);
        const int first = settings.universe < 0 ? 1 : settings.universe;
        out = std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<e131_encoder>, source, first, settings.universe_size, channel_count));
        break;
    }
    case output_protocol::artnet: {
        const int first = (settings.net << 8) | (settings.subnet << 4) | (settings.universe < 0 ? 0 : settings.universe);
        out = std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<artnet_encoder>, first, settings.universe_size, channel_count));
        break;
    }
    case output_protocol::raw: why = "not a network output"; return nullptr;
    }
    if (!out->open_error().empty()) {
        why = "output " + settings.url + ": cannot open a socket: " + out->open_error();
        return nullptr;
    }
    return out;
}

} // namespace glowgrid
