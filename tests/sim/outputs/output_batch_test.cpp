// The outputs as a set sends them: synchronised universes on the wire (E1.31's sync
// packets, Art-Net's ArtSync), decoded from the protocols' descriptions; and many
// outputs sharing a few sockets. Runs in a network namespace of its own.
#include "network_support.h"
#include "outputs/output_set.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <map>
#include <set>

namespace output_tests {
namespace {

using namespace std::chrono_literals;
using glowgrid::output_set;
using glowgrid::output_settings;

output_settings settings_of(const std::string& url) {
    output_settings s;
    std::string why;
    if (!glowgrid::parse_output_url(url, s, why)) throw std::runtime_error(why);
    return s;
}

unsigned u16(const bytes& d, std::size_t at) { return (unsigned{d[at]} << 8) | d[at + 1]; }
std::uint32_t u32(const bytes& d, std::size_t at) { return (std::uint32_t{u16(d, at)} << 16) | u16(d, at + 2); }

// One E1.31 packet as the standard lays it out: a data packet (root vector 4, framing
// vector 2) with its universe, sequence and synchronisation address at octets 113, 111
// and 109, or a synchronisation packet (root vector 8, framing vector 1, 49 octets) with
// its sequence at 44 and its address at 45.
struct e131_seen {
    std::string to;       // the IPv4 address it was sent to
    bool sync = false;
    int universe = 0;     // data: its universe
    int sync_address = 0; // data: the universe its sync comes on; sync: its own
    int sequence = 0;
};

std::optional<e131_seen> read_e131(const bytes& d, const std::string& to) {
    if (d.size() < 49 || std::string(d.begin() + 4, d.begin() + 13) != "ASC-E1.17") return std::nullopt;
    e131_seen p;
    p.to = to;
    if (u32(d, 18) == 8 && u32(d, 40) == 1 && d.size() == 49) {
        p.sync = true;
        p.sequence = d[44];
        p.sync_address = static_cast<int>(u16(d, 45));
        return p;
    }
    if (u32(d, 18) != 4 || u32(d, 40) != 2 || d.size() < 126) return std::nullopt;
    p.universe = static_cast<int>(u16(d, 113));
    p.sequence = d[111];
    p.sync_address = static_cast<int>(u16(d, 109));
    return p;
}

// Two controllers of one board, each E1.31 with synchronisation on universe 7: every
// data packet names 7, and in every frame all the universes of both come before either
// sync packet, each controller's sync after its own last universe. Received on one
// socket, in the order sent.
TEST(synchronised_universes, e131_sync_packets_follow_every_frames_universes) {
    udp_socket wire(5568, "0.0.0.0");
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("e131://127.0.0.2?universe=1&sync=7&cid=0123abcd-4567-89ab-cdef-0123456789ab"),
                            settings_of("e131://127.0.0.3?universe=11&sync=7&cid=0123abcd-4567-89ab-cdef-0123456789ab")},
                           why))
        << why;
    constexpr int frames = 5;
    for (int f = 0; f < frames; ++f) {
        const show::panel_frame panel = test_panel(f);
        set.consume(glowgrid::frame{panel, static_cast<std::uint64_t>(f + 1), true, false, {}});
        std::vector<e131_seen> tick;
        while (tick.size() < 10) {
            std::string to;
            const auto d = wire.receive(5s, &to);
            ASSERT_TRUE(d) << "frame " << f << ": " << tick.size() << " packets";
            const auto p = read_e131(*d, to);
            ASSERT_TRUE(p) << "frame " << f << ": not an E1.31 data or sync packet";
            tick.push_back(*p);
        }
        std::map<std::string, std::vector<int>> universes; // by controller, in order
        std::map<std::string, int> syncs;
        for (std::size_t i = 0; i < tick.size(); ++i) {
            const e131_seen& p = tick[i];
            EXPECT_EQ(p.sync_address, 7) << "frame " << f << ", packet " << i;
            EXPECT_EQ(p.sequence, f + 1) << "frame " << f << ", packet " << i;
            if (p.sync) {
                // The controller's frame is whole, and no data follows any sync.
                EXPECT_EQ(universes[p.to].size(), 4u) << "frame " << f << ": sync to " << p.to << " too early";
                for (std::size_t j = i + 1; j < tick.size(); ++j) EXPECT_TRUE(tick[j].sync) << "frame " << f;
                ++syncs[p.to];
            } else {
                universes[p.to].push_back(p.universe);
            }
        }
        EXPECT_EQ(universes["127.0.0.2"], (std::vector<int>{1, 2, 3, 4})) << "frame " << f;
        EXPECT_EQ(universes["127.0.0.3"], (std::vector<int>{11, 12, 13, 14})) << "frame " << f;
        EXPECT_EQ(syncs, (std::map<std::string, int>{{"127.0.0.2", 1}, {"127.0.0.3", 1}})) << "frame " << f;
    }
    // Stream-terminated packets go without a sync: receivers act on them at once.
    set.close_all();
    int terminated = 0;
    while (const auto d = wire.receive(1s)) {
        const auto p = read_e131(*d, "");
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->sync);
        EXPECT_EQ((*d)[112] & 0x40, 0x40);
        ++terminated;
    }
    EXPECT_EQ(terminated, 2 * 3 * 4);
}

// A board on 300 controllers: the batch is sent by several threads at once, and still
// every controller's universes come before any sync packet of the frame.
TEST(synchronised_universes, a_large_batch_sends_all_universes_before_any_sync) {
    udp_socket wire(5568, "0.0.0.0");
    constexpr int controllers = 300;
    std::vector<output_settings> wanted;
    for (int i = 0; i < controllers; ++i)
        wanted.push_back(settings_of("e131://127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250) +
                                     "?sync=7&cid=0123abcd-4567-89ab-cdef-0123456789ab"));
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update(wanted, why)) << why;
    for (int f = 0; f < 3; ++f) {
        const show::panel_frame panel = test_panel(f);
        set.consume(glowgrid::frame{panel, static_cast<std::uint64_t>(f + 1), true, false, {}});
        std::map<std::string, int> universes;
        int syncs = 0;
        for (int got = 0; got < 5 * controllers; ++got) {
            std::string to;
            const auto d = wire.receive(5s, &to);
            ASSERT_TRUE(d) << "frame " << f << ": " << got << " packets";
            const auto p = read_e131(*d, to);
            ASSERT_TRUE(p);
            if (p->sync) {
                ++syncs;
                continue;
            }
            ASSERT_EQ(syncs, 0) << "frame " << f << ": universe " << p->universe << " to " << to << " after a sync";
            ++universes[to];
        }
        EXPECT_EQ(syncs, controllers) << "frame " << f;
        EXPECT_EQ(universes.size(), static_cast<std::size_t>(controllers)) << "frame " << f;
        for (const auto& [to, count] : universes) EXPECT_EQ(count, 4) << "frame " << f << ", " << to;
    }
    set.close_all();
}

// Art-Net as its description has it: "Art-Net", then the opcode low byte first (0x5000
// ArtDmx with the port address at 14, 0x5200 ArtSync of 14 bytes with zero Aux bytes).
// A board on two nodes: each node's ArtSync follows its frame's last universe, and both
// follow every universe of the frame.
TEST(synchronised_universes, an_artsync_follows_every_frames_last_universe) {
    udp_socket wire(6454, "0.0.0.0");
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("artnet://127.0.0.2?universe=3&sync=yes"),
                            settings_of("artnet://127.0.0.3?universe=8&sync=yes")},
                           why))
        << why;
    for (int f = 0; f < 5; ++f) {
        const show::panel_frame panel = test_panel(f);
        set.consume(glowgrid::frame{panel, static_cast<std::uint64_t>(f + 1), true, false, {}});
        std::vector<std::pair<std::string, int>> tick; // (destination, port address or -1 for ArtSync)
        while (tick.size() < 10) {
            std::string to;
            const auto d = wire.receive(5s, &to);
            ASSERT_TRUE(d) << "frame " << f;
            ASSERT_EQ(std::string(d->begin(), d->begin() + 8), std::string("Art-Net\0", 8));
            const unsigned opcode = (*d)[8] | ((*d)[9] << 8);
            ASSERT_TRUE(opcode == 0x5000 || opcode == 0x5200) << opcode;
            if (opcode == 0x5200) {
                EXPECT_EQ(d->size(), 14u);
                EXPECT_EQ(u16(*d, 10), 14u); // protocol version
                EXPECT_EQ((*d)[12], 0);
                EXPECT_EQ((*d)[13], 0);
            }
            tick.emplace_back(to, opcode == 0x5200 ? -1 : (*d)[14] | ((*d)[15] << 8));
        }
        for (const auto& [node, universes] : {std::pair<std::string, std::vector<int>>{"127.0.0.2", {3, 4, 5, 6, -1}},
                                              {"127.0.0.3", {8, 9, 10, 11, -1}}}) {
            std::vector<int> seen;
            for (const auto& [to, address] : tick)
                if (to == node) seen.push_back(address);
            EXPECT_EQ(seen, universes) << "frame " << f << ", node " << node;
        }
        EXPECT_EQ(tick[8].second, -1) << "frame " << f;
        EXPECT_EQ(tick[9].second, -1) << "frame " << f;
    }
}

// 1,100 outputs under the usual limit of 1,024 descriptors: all of them open and send
// every frame, each with its own counters.
TEST(many_outputs, a_thousand_and_one_hundred_outputs_share_a_few_sockets) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit usual = saved;
    usual.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
    constexpr int outputs = 1100;
    constexpr int frames = 3;
    {
        udp_socket wire(4048, "0.0.0.0");
        std::vector<output_settings> wanted;
        for (int i = 0; i < outputs; ++i)
            wanted.push_back(settings_of("ddp://127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200) +
                                         "?channels=1"));
        output_set set;
        std::string why;
        ASSERT_TRUE(set.update(wanted, why)) << why;
        std::map<std::string, int> frames_at;
        for (int f = 0; f < frames; ++f) {
            const show::panel_frame panel = test_panel(f);
            set.consume(glowgrid::frame{panel, static_cast<std::uint64_t>(f + 1), true, false, {}});
            for (int got = 0; got < outputs; ++got) {
                std::string to;
                const auto d = wire.receive(5s, &to);
                ASSERT_TRUE(d) << "frame " << f << ": " << got << " of " << outputs;
                ++frames_at[to];
            }
        }
        EXPECT_EQ(frames_at.size(), static_cast<std::size_t>(outputs));
        for (const auto& [to, count] : frames_at) EXPECT_EQ(count, frames) << to;
        for (const glowgrid::output_status& s : set.status()) {
            EXPECT_EQ(s.packets_sent, static_cast<std::uint64_t>(frames)) << s.name;
            EXPECT_EQ(s.errors, 0u) << s.name;
            EXPECT_EQ(s.state, "sending") << s.name;
        }
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
} // namespace output_tests
