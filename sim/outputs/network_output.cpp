// The three network outputs, sending from the player's thread without ever waiting:
// each frame's datagrams go to the shared sender (udp_sender.h), which a set of outputs
// sends in one batch; names are resolved on a thread of their own. Faults are counted
// and reported through fault_report; the show never sees them.
#include "outputs/network_output.h"

#include "outputs/artnet_encoder.h"
#include "outputs/cid_store.h"
#include "outputs/ddp_encoder.h"
#include "outputs/e131_encoder.h"
#include "outputs/fault_report.h"
#include "outputs/levels.h"
#include "outputs/send_schedule.h"
#include "outputs/udp_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace glowgrid {
namespace {

// How often a name is looked up again: while it resolves, to follow a changed address;
// while it does not, to notice when it does.
constexpr auto resolve_again = std::chrono::seconds(30);
constexpr auto resolve_retry = std::chrono::seconds(5);

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

using address = udp_address;

// The first address getaddrinfo gives for host and port (IPv4 or IPv6), or the
// resolver's message.
std::optional<address> resolve(const std::string& host, int port, int flags, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (failed != 0) {
        error = gai_strerror(failed);
        return std::nullopt;
    }
    address a;
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = found->ai_addrlen;
    freeaddrinfo(found);
    return a;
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

// Looks a name up on its own thread, again and again, and hands each new address over
// through a generation count the sender reads without waiting.
class resolver {
public:
    resolver(std::string host, int port) : host_(std::move(host)), port_(port) {
        worker_ = std::thread([this] { run(); });
    }
    ~resolver() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // The latest result, unless the resolver holds its lock right now (then nothing:
    // the sender tries again next frame rather than wait).
    bool try_take(std::optional<address>& latest, std::string& error) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        latest = address_;
        error = error_;
        return true;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            std::string error;
            const std::optional<address> found = resolve(host_, port_, 0, error);
            lock.lock();
            const bool changed = found ? !(address_ && *address_ == *found) : (error != error_ || !address_);
            if (found) {
                address_ = found;
                error_.clear();
            } else {
                error_ = error; // an address that resolved before stays in use
            }
            if (changed) generation_.fetch_add(1, std::memory_order_release);
            wake_.wait_for(lock, found ? resolve_again : resolve_retry, [this] { return stopping_; });
        }
    }

    const std::string host_;
    const int port_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<address> address_; // under mutex_
    std::string error_;               // under mutex_: the last lookup's failure
    bool stopping_ = false;           // under mutex_
    std::atomic<std::uint64_t> generation_{0};
    std::thread worker_;
};

using encoder = std::variant<ddp_encoder, e131_encoder, artnet_encoder>;

class network_output final : public output, private udp_client {
public:
    network_output(const output_settings& settings, const channel_layout& layout, encoder coder)
        : output(settings), layout_(layout), coder_(std::move(coder)),
          channels_(static_cast<std::size_t>(layout.channel_count()), 0),
          last_sent_(channels_.size(), 0),
          port_(settings.port != 0 ? settings.port : default_port(settings.protocol)),
          schedule_(settings.send) {
        if (settings.multicast) {
            set_state("sending");
            return;
        }
        // An address in the URL needs no lookup and no thread.
        std::string error;
        if (const auto numeric = resolve(settings.host, port_, AI_NUMERICHOST, error)) {
            use_address(*numeric);
            set_state("sending");
        } else {
            lookups_ = std::make_unique<resolver>(settings.host, port_);
            set_state("resolving " + settings.host);
        }
    }

    ~network_output() override { close(); }

    void consume(const frame& shown) override {
        if (closed_) return;
        // Alone, this output's datagrams go when the batch ends here; handed on by a set
        // of outputs, they go with everyone's at the end of the set's batch.
        const udp_batch batch;
        const std::int64_t now = steady_ms();
        take_new_address(now);
        panel_to_channels(layout_, shown.panel, channels_);
        const bool changed = never_sent_ || channels_ != last_sent_;
        if (!schedule_.due(now, shown.stepped, shown.paused, changed)) return;
        if (!settings().multicast && !current_) {
            if (!lookup_error_.empty()) report_failure(now, "cannot resolve " + settings().host + ": " + lookup_error_);
            return;
        }
        schedule_.sent(now);
        never_sent_ = false;
        last_sent_ = channels_;
        queue(std::visit([this](auto& coder) { return coder.encode(channels_); }, coder_));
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
        auto* e131 = std::get_if<e131_encoder>(&coder_);
        if (e131 != nullptr && (settings().multicast || current_) && !never_sent_) {
            for (int i = 0; i < 3; ++i) {
                const udp_batch each_on_its_own;
                queue(e131->encode_termination());
            }
        }
        lookups_.reset();
        udp_forget(*this);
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
            use_address(*latest);
            if (!faults_.in_fault()) set_state("sending");
        } else if (!latest) {
            report_failure(now, "cannot resolve " + settings().host + ": " + error);
        }
    }

    // The unicast address from now on; the network's answers to datagrams sent there
    // (an unreachable port) come back to this output.
    void use_address(const address& a) {
        current_ = a;
        udp_watch(*this, *current_);
    }

    // The frame's last datagram (DDP's push, the last universe, the sync packet) is the
    // one that completes it.
    void queue(std::span<const datagram> packets) {
        // Multicast: each universe to its group, made once (a frame's packets, the
        // termination's are the same universes but the sync) and kept, as the batch
        // needs every address until it ends.
        if (settings().multicast && groups_.size() < packets.size()) {
            groups_.clear();
            for (const datagram& packet : packets) groups_.push_back(multicast_group(packet.universe, port_));
        }
        for (std::size_t i = 0; i < packets.size(); ++i)
            udp_queue(*this, settings().multicast ? groups_[i] : *current_, packets[i].bytes, i + 1 == packets.size());
    }

    void udp_result(std::int64_t now, int sent, int error) override {
        packets_sent_.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
        if (error != 0)
            report_failure(now, send_error_text(error));
        else if (sent > 0)
            report_success(now);
    }

    std::string send_error_text(int error) const {
        const std::string where = current_ ? address_text(*current_) : settings().host;
        if (error == ENETUNREACH || error == EHOSTUNREACH || error == EDESTADDRREQ)
            return "there is no route to " + where + " from this machine (is its network up?); glowgrid keeps trying";
        if (error == ECONNREFUSED) return "nothing receives at " + where + " (port unreachable)";
        if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS)
            return "the send buffer for " + where + " is full; frames dropped";
        return "cannot send to " + where + ": " + std::strerror(error);
    }

    void report_failure(std::int64_t now, const std::string& what) {
        errors_.fetch_add(1, std::memory_order_relaxed);
        if (faults_.failed(now, what)) {
            std::fprintf(stderr, "glowgrid: output %s: %s\n", settings().url.c_str(), what.c_str());
            set_state(what);
        }
    }

    void report_success(std::int64_t now) {
        if (faults_.succeeded(now)) {
            std::fprintf(stderr, "glowgrid: output %s: sending again\n", settings().url.c_str());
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
    std::optional<address> current_;      // unicast: where the datagrams go
    std::vector<address> groups_;         // multicast: the group of each of a frame's packets
    std::unique_ptr<resolver> lookups_;   // only for a name
    std::uint64_t seen_generation_ = 0;
    std::string lookup_error_;            // the resolver's latest failure, empty when it resolved
    send_schedule schedule_;
    bool never_sent_ = true;
    bool never_reported_sending_ = true;
    bool closed_ = false;
    fault_report faults_;
    std::atomic<std::uint64_t> packets_sent_{0};
    std::atomic<std::uint64_t> errors_{0};
    mutable std::mutex state_mutex_;
    std::string state_; // under state_mutex_
};

} // namespace

std::unique_ptr<output> open_network_output(const output_settings& settings, std::string& why) {
    wiring_map wiring;
    if (!load_wiring(settings.wiring, wiring, why)) return nullptr;
    const channel_layout layout = make_channel_layout(settings, wiring);
    const int channel_count = layout.channel_count();
    switch (settings.protocol) {
    case output_protocol::ddp:
        return std::make_unique<network_output>(settings, layout, encoder(std::in_place_type<ddp_encoder>,
                                                                          channel_count, settings.channels));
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
        if (!note.empty()) std::fprintf(stderr, "glowgrid: output %s: %s\n", settings.url.c_str(), note.c_str());
        const int first = settings.universe < 0 ? 1 : settings.universe;
        return std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<e131_encoder>, source, first, settings.universe_size, channel_count,
                    settings.sync));
    }
    case output_protocol::artnet: {
        const int first = (settings.net << 8) | (settings.subnet << 4) | (settings.universe < 0 ? 0 : settings.universe);
        return std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<artnet_encoder>, first, settings.universe_size, channel_count,
                    settings.sync != 0));
    }
    case output_protocol::raw: break;
    }
    why = "not a network output";
    return nullptr;
}

} // namespace glowgrid
