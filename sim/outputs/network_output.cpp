// The three network outputs, sending from the player's thread without ever waiting:
// each frame's datagrams go to the shared sender (udp_sender.h), which a set of outputs
// sends in one batch; names are looked up by name_resolver on a thread nobody waits for.
// Faults are counted and reported through the output's base; the show never sees them.
#include "outputs/network_output.h"

#include "host_io/log_line.h"
#include "outputs/artnet_encoder.h"
#include "outputs/cid_store.h"
#include "outputs/ddp_encoder.h"
#include "outputs/e131_encoder.h"
#include "outputs/levels.h"
#include "outputs/name_resolver.h"
#include "outputs/send_schedule.h"
#include "outputs/udp_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

using address = socket_address;

// The name_resolver's address as the shared sender takes it.
address to_address(const socket_address& found) {
    address a;
    a.storage = found.storage;
    a.length = found.length;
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
using encoder = std::variant<ddp_encoder, e131_encoder, artnet_encoder>;

class network_output final : public output, private udp_client {
public:
    network_output(const output_settings& settings, const channel_layout& layout, encoder coder)
        : output(settings, layout.wiring), layout_(layout), coder_(std::move(coder)),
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
        if (const auto numeric = resolve_address(settings.host, port_, true, error)) {
            use_address(to_address(*numeric));
            set_state("sending");
        } else {
            lookups_ = std::make_unique<name_resolver>(settings.host, port_, settings.lookups);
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
    void take_new_address(std::int64_t now) {
        if (!lookups_ || lookups_->generation() == seen_generation_) return;
        const std::uint64_t generation = lookups_->generation();
        std::optional<socket_address> found;
        std::string error;
        if (!lookups_->try_take(found, error)) return;
        seen_generation_ = generation;
        lookup_error_ = error;
        const std::optional<address> latest = found ? std::optional(to_address(*found)) : std::nullopt;
        if (latest && !(current_ && *current_ == *latest)) {
            use_address(*latest);
            if (!in_fault()) set_state("sending");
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
        count_sent(static_cast<std::uint64_t>(sent));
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

    const channel_layout layout_;
    encoder coder_;
    std::vector<std::uint8_t> channels_;  // this frame's values
    std::vector<std::uint8_t> last_sent_; // the values last sent, for send=changes
    const int port_;
    std::optional<address> current_;      // unicast: where the datagrams go
    std::vector<address> groups_;         // multicast: the group of each of a frame's packets
    std::unique_ptr<name_resolver> lookups_; // only for a name
    std::uint64_t seen_generation_ = 0;
    std::string lookup_error_;            // the resolver's latest failure, empty when it resolved
    send_schedule schedule_;
    bool never_sent_ = true;
    bool closed_ = false;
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
        if (!note.empty()) log_line("glowgrid: output " + settings.url + ": " + note);
        return std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<e131_encoder>, source, first_universe(settings), settings.universe_size,
                    channel_count,
                    settings.sync));
    }
    case output_protocol::artnet: {
        const int first = (settings.net << 8) | (settings.subnet << 4) | first_universe(settings);
        return std::make_unique<network_output>(
            settings, layout,
            encoder(std::in_place_type<artnet_encoder>, first, settings.universe_size, channel_count,
                    settings.sync != 0));
    }
    case output_protocol::raw:
    case output_protocol::spi:
    case output_protocol::serial: break;
    }
    why = "not a network output";
    return nullptr;
}

} // namespace glowgrid
