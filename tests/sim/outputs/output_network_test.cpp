// The network outputs against receivers: a DDP receiver written from the protocol's
// description, the sacn package's E1.31 receiver, the dmxnet package's Art-Net
// receiver, and tshark's dissectors. Runs in a network namespace of its own.
#include "network_support.h"
#include "outputs/cid_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace output_tests {
namespace {

using namespace std::chrono_literals;
using glowgrid::open_output;
using glowgrid::output_settings;
using glowgrid::parse_output_url;

std::unique_ptr<glowgrid::output> opened(const std::string& url) {
    output_settings s;
    std::string why;
    if (!parse_output_url(url, s, why)) throw std::runtime_error(why);
    auto out = open_output(s, why);
    if (!out) throw std::runtime_error(why);
    return out;
}

TEST(ddp_output, a_receiver_gets_every_frame_through_the_tiles_and_the_curve) {
    const std::string url = "ddp://127.0.0.1?tiles=3x3&zigzag=yes";
    ddp_receiver receiver(4048);
    auto out = opened(url);
    for (int f = 0; f < 10; ++f) {
        const show::panel_frame panel = test_panel(f);
        hand_over(*out, panel, static_cast<std::uint64_t>(f + 1));
        const auto got = receiver.frame(5s);
        ASSERT_TRUE(got) << "frame " << f;
        EXPECT_EQ(*got, expected_red_channels(url, panel)) << "frame " << f;
    }
    EXPECT_EQ(receiver.bad_packets, 0);
    EXPECT_EQ(receiver.sequence_gaps, 0);
    const glowgrid::output_status status = out->status();
    EXPECT_EQ(status.packets_sent, 20u);
    EXPECT_EQ(status.errors, 0u);
    EXPECT_EQ(status.state, "sending");
}

// The player hands its panel once before the show's first step; the board's first
// frame is the show's first, as in the raw stream and --dump.
TEST(ddp_output, the_first_frame_sent_is_the_shows_first) {
    for (const std::string url : {"ddp://127.0.0.1", "ddp://127.0.0.1?send=changes"}) {
        ddp_receiver receiver(4048);
        auto out = opened(url);
        const show::panel_frame before_tick_1{};
        out->consume(glowgrid::frame{before_tick_1, 0, false, false, {}});
        const show::panel_frame first = test_panel(1);
        hand_over(*out, first, 1);
        const auto got = receiver.frame(5s);
        ASSERT_TRUE(got) << url;
        EXPECT_EQ(*got, expected_red_channels(url, first)) << url;
        EXPECT_EQ(out->status().packets_sent, 2u) << url;
    }
}

// Every network output sends to an IPv6 address, given in brackets or as a name that
// resolves to one (the test's own hosts file gives the name only ::1).
TEST(network_outputs, an_ipv6_address_or_a_name_of_one_is_sent_to) {
    const bool own_hosts = std::getenv("OUTPUT_TEST_HOSTS") != nullptr;
    if (own_hosts) set_host("board6.test", "::1");
    const struct {
        const char* scheme;
        int port;
        std::string starts; // what every datagram begins with
    } protocols[] = {
        {"ddp", 4048, std::string("\x41", 1)}, // version 1, push: a frame of 576 grey LEDs in one packet
        {"e131", 5568, std::string("\x00\x10\x00\x00" "ASC-E1.17", 13)},
        {"artnet", 6454, std::string("Art-Net\0\x00\x50", 10)},
    };
    for (const auto& p : protocols) {
        for (const std::string host : {"[::1]", "board6.test"}) {
            if (host == "board6.test" && !own_hosts) continue;
            const std::string url = std::string(p.scheme) + "://" + host + "?channels=1";
            SCOPED_TRACE(url);
            udp_socket receiver(p.port, "::1");
            auto out = opened(url);
            std::optional<bytes> got;
            // A name resolves in the background; frames go once it has.
            const auto until = clock::now() + 20s;
            for (std::uint64_t tick = 1; !got && clock::now() < until; ++tick) {
                hand_over(*out, test_panel(static_cast<int>(tick)), tick);
                got = receiver.receive(50ms);
            }
            ASSERT_TRUE(got);
            EXPECT_EQ(std::string(got->begin(), got->begin() + static_cast<std::ptrdiff_t>(p.starts.size())), p.starts);
            EXPECT_EQ(out->status().errors, 0u);
            EXPECT_EQ(out->status().state, "sending");
        }
    }
}

// The values sacn's receiver reports for one frame's universes, by universe.
struct e131_line {
    int universe, sequence, priority, options;
    std::string cid, name;
    bytes data;
};

e131_line read_e131_line(const std::string& line) {
    const auto w = words(line);
    if (w.size() != 8 || w[0] != "packet") throw std::runtime_error("unexpected line from the receiver: " + line);
    return {std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), w[5],
            std::string(reinterpret_cast<const char*>(from_hex(w[6]).data()), from_hex(w[6]).size()), from_hex(w[7])};
}

// Every frame reaches sacn's receiver in four universes of 510, 510, 510 and 198
// channels with the priority, name and one sequence number per frame; the goodbye is
// three stream-terminated packets per universe.
TEST(e131_output, the_sacn_receiver_gets_the_panel_in_consecutive_universes_unicast_and_multicast) {
    for (const std::string url : {"e131://127.0.0.1?universe=5&priority=120&source=Hall%20board&cid-file=/tmp/e131-cid",
                                  "e131://multicast?universe=5&priority=120&source=Hall%20board&cid-file=/tmp/e131-cid"}) {
        SCOPED_TRACE(url);
        constexpr int frames = 4;
        test_support::spawn_options o;
        o.capture_stdout = true;
        o.working_directory = receivers_dir();
        test_support::child node =
            test_support::spawn({"node", "e131_receive.js", "5568", "5,6,7,8", std::to_string(4 * frames + 12)}, o);
        line_reader lines(node.stdout_fd);
        ASSERT_EQ(lines.next(20s), "ready");
        auto out = opened(url);
        std::string cid;
        for (int f = 0; f < frames; ++f) {
            const show::panel_frame panel = test_panel(f);
            hand_over(*out, panel, static_cast<std::uint64_t>(f + 1));
            const bytes expected = expected_red_channels(url, panel);
            std::map<int, e131_line> got;
            while (got.size() < 4) {
                const auto line = lines.next(10s);
                ASSERT_TRUE(line) << "frame " << f << " has " << got.size() << " universes";
                const e131_line p = read_e131_line(*line);
                got[p.universe] = p;
            }
            for (int u = 0; u < 4; ++u) {
                const e131_line& p = got.at(5 + u);
                const auto start = expected.begin() + 510 * u;
                EXPECT_EQ(p.data, bytes(start, std::min(start + 510, expected.end()))) << "universe " << 5 + u;
                EXPECT_EQ(p.sequence, f + 1);
                EXPECT_EQ(p.priority, 120);
                EXPECT_EQ(p.options, 0);
                EXPECT_EQ(p.name, "Hall board");
                if (cid.empty()) cid = p.cid;
                EXPECT_EQ(p.cid, cid);
            }
        }
        out->close();
        int terminated = 0;
        while (terminated < 12) {
            const auto line = lines.next(10s);
            ASSERT_TRUE(line) << terminated << " stream-terminated packets";
            const e131_line p = read_e131_line(*line);
            EXPECT_EQ(p.options & 0x40, 0x40);
            ++terminated;
        }
        EXPECT_EQ(test_support::wait_for(node, 10s), 0);
        // The same id in the next start.
        glowgrid::uuid kept{};
        std::string note;
        ASSERT_TRUE(glowgrid::installation_cid("/tmp/e131-cid", kept, note));
        EXPECT_EQ(glowgrid::uuid_text(kept), cid.substr(0, 8) + "-" + cid.substr(8, 4) + "-" + cid.substr(12, 4) + "-" +
                                                 cid.substr(16, 4) + "-" + cid.substr(20));
    }
}

TEST(artnet_output, the_dmxnet_receiver_gets_the_panel_across_its_port_addresses) {
    const std::string url = "artnet://127.0.0.1?net=1&subnet=2&universe=3";
    constexpr int frames = 3;
    test_support::spawn_options o;
    o.capture_stdout = true;
    o.working_directory = receivers_dir();
    test_support::child node = test_support::spawn(
        {"node", "artnet_receive.js", "6454", "1:2:3,1:2:4,1:2:5,1:2:6", std::to_string(4 * frames)}, o);
    line_reader lines(node.stdout_fd);
    ASSERT_EQ(lines.next(20s), "ready");
    auto out = opened(url);
    for (int f = 0; f < frames; ++f) {
        const show::panel_frame panel = test_panel(f);
        hand_over(*out, panel, static_cast<std::uint64_t>(f + 1));
        const bytes expected = expected_red_channels(url, panel);
        std::map<int, bytes> got;
        while (got.size() < 4) {
            const auto line = lines.next(10s);
            ASSERT_TRUE(line) << "frame " << f;
            const auto w = words(*line);
            ASSERT_EQ(w.size(), 5u) << *line;
            ASSERT_EQ(w[1], "1");
            ASSERT_EQ(w[2], "2");
            got[std::stoi(w[3])] = from_hex(w[4]);
        }
        for (int u = 0; u < 4; ++u) {
            const auto start = expected.begin() + 510 * u;
            EXPECT_EQ(got.at(3 + u), bytes(start, std::min(start + 510, expected.end()))) << "universe " << 3 + u;
        }
    }
    EXPECT_EQ(test_support::wait_for(node, 10s), 0);
}

// Runs tshark on a capture file with the given options; its output.
std::string tshark(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"tshark", "-r", file};
    argv.insert(argv.end(), options.begin(), options.end());
    return test_support::run(argv, {}, 30s).out;
}

// The slot values in tshark's DMX table: the hex numbers after the first row label.
bytes dmx_table_values(const std::string& table) {
    bytes values;
    const auto first = table.find("001-020:");
    if (first == std::string::npos) return values;
    for (const std::string& w : words(table.substr(first))) {
        if (w.find(':') != std::string::npos || w == "|") continue;
        values.push_back(static_cast<std::uint8_t>(std::stoi(w, nullptr, 16)));
    }
    return values;
}

// tshark captures the loopback while the three outputs send two frames each, and its
// dissectors read the fields back.
TEST(tshark_decoding, e131_artnet_and_ddp_packets_decode_with_their_fields) {
    const std::string capture = "/tmp/outputs_" + std::to_string(getpid()) + ".pcapng";
    const std::string log = capture + ".log";
    constexpr int packets = 2 * (4 + 4 + 2);
    test_support::spawn_options o;
    o.stderr_file = log;
    o.stdout_file = "/dev/null";
    test_support::child capturing = test_support::spawn(
        {"tshark", "-i", "lo", "-f", "udp", "-c", std::to_string(packets), "-a", "duration:30", "-w", capture}, o);
    const auto until = clock::now() + 30s;
    auto log_text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    while (log_text().find("Capture started") == std::string::npos && clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(log_text().find("Capture started"), std::string::npos) << log_text();
    // Nobody listens: the ports are unreachable, which the capture does not mind.
    auto e131 = opened("e131://127.0.0.1?universe=9&priority=77&source=tshark%20test&cid=0123abcd-4567-89ab-cdef-0123456789ab");
    auto artnet = opened("artnet://127.0.0.1?net=2&subnet=1&universe=14");
    auto ddp = opened("ddp://127.0.0.1");
    stderr_capture quiet;
    for (int f = 0; f < 2; ++f) {
        const show::panel_frame panel = test_panel(f);
        hand_over(*e131, panel, 1);
        hand_over(*artnet, panel, 1);
        hand_over(*ddp, panel, 1);
    }
    ASSERT_EQ(test_support::wait_for(capturing, 40s), 0) << log_text();

    const std::string acn = tshark(capture, {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-Y", "acn",
                                             "-T", "fields", "-E", "separator=,", "-e", "acn.dmx.universe", "-e",
                                             "acn.dmx.seq_number", "-e", "acn.dmx.priority", "-e",
                                             "acn.dmx.source_name", "-e", "acn.dmx.count", "-e", "acn.cid"});
    EXPECT_EQ(acn,
              "9,1,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "10,1,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "11,1,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "12,1,77,tshark test,199,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "9,2,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "10,2,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "11,2,77,tshark test,511,0123abcd-4567-89ab-cdef-0123456789ab\n"
              "12,2,77,tshark test,199,0123abcd-4567-89ab-cdef-0123456789ab\n");
    // The DMX slots as tshark shows them: the second frame's first universe, a table of
    // hex values with a header row and "001-020:" labels.
    const std::string table = tshark(capture, {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-o",
                                               "acn.dmx_display_zeros:TRUE", "-o", "acn.dmx_display_view:Hex", "-Y",
                                               "acn.dmx.universe == 9 && acn.dmx.seq_number == 2", "-T", "fields",
                                               "-e", "acn.dmx.data"});
    const bytes expected = expected_red_channels("e131://h", test_panel(1));
    EXPECT_EQ(dmx_table_values(table), bytes(expected.begin(), expected.begin() + 510)) << table.substr(0, 200);

    const std::string art = tshark(capture, {"-Y", "artnet", "-T", "fields", "-E", "separator=,", "-e",
                                             "artnet.header.opcode", "-e", "artnet.output.sequence", "-e",
                                             "artnet.output.universe", "-e", "artnet.output.length"});
    // Port address 2·256 + 1·16 + 14 = 542, then 543, 544 (sub-net 2), 545.
    EXPECT_EQ(art,
              "0x5000,1,542,510\n0x5000,1,543,510\n0x5000,1,544,510\n0x5000,1,545,198\n"
              "0x5000,2,542,510\n0x5000,2,543,510\n0x5000,2,544,510\n0x5000,2,545,198\n");

    // The DMX slots of the second frame's four universes, which together hold the panel.
    const std::string art_data = tshark(capture, {"-Y", "artnet.output.sequence == 2", "-T", "fields", "-e",
                                                  "dmx_chan.data_filter"});
    bytes art_values;
    for (const std::string& universe : words(art_data)) {
        const bytes values = from_hex(universe);
        art_values.insert(art_values.end(), values.begin(), values.end());
    }
    EXPECT_EQ(art_values, expected_red_channels("artnet://h", test_panel(1))) << art_data.substr(0, 200);

    const std::string udp = tshark(capture, {"-Y", "udp.dstport == 4048", "-T", "fields", "-E", "separator=,", "-e",
                                             "udp.length", "-e", "data.data"});
    const auto lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(udp);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }();
    ASSERT_EQ(lines.size(), 4u) << udp;
    // The second frame's packets: sequence 3 without push at offset 0, sequence 4 with
    // push at offset 1440; 10 header bytes on 1440 and 288 bytes of data.
    EXPECT_TRUE(lines[2].starts_with("1458,40030b010000000005a0")) << lines[2].substr(0, 40);
    EXPECT_TRUE(lines[3].starts_with("306,41040b01000005a00120")) << lines[3].substr(0, 40);
    std::remove(capture.c_str());
    std::remove(log.c_str());
}

} // namespace
} // namespace output_tests
