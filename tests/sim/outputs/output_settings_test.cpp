#include "outputs/output_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace glowgrid {
namespace {

TEST(output_settings, reads_protocol_host_port_and_parameters) {
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("ddp://board.local:4050?first=bottom-right&runs=columns&zigzag=yes&rotate=90"
                                 "&mirror=horizontal&tiles=3x3&tile-first=top-right&tile-runs=columns"
                                 "&tile-zigzag=no&channels=3&colour=ff8000&order=grb&gamma=2.2&brightness=40"
                                 "&current-limit=3000&channel-ma=12.5&send=changes",
                                 s, why))
        << why;
    EXPECT_EQ(s.protocol, output_protocol::ddp);
    EXPECT_EQ(s.host, "board.local");
    EXPECT_EQ(s.port, 4050);
    EXPECT_EQ(s.wiring.first, corner::bottom_right);
    EXPECT_EQ(s.wiring.runs, run_direction::columns);
    EXPECT_TRUE(s.wiring.zigzag);
    EXPECT_EQ(s.wiring.rotate, 90);
    EXPECT_EQ(s.wiring.mirror, mirroring::horizontal);
    EXPECT_EQ(s.wiring.tiles_across, 3);
    EXPECT_EQ(s.wiring.tiles_down, 3);
    EXPECT_EQ(s.wiring.tile_first, corner::top_right);
    EXPECT_EQ(s.wiring.tile_runs, run_direction::columns);
    EXPECT_FALSE(s.wiring.tile_zigzag);
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 3>{255, 128, 0}));
    EXPECT_EQ(s.channel_order, (std::array<std::uint8_t, 3>{1, 0, 2}));
    EXPECT_DOUBLE_EQ(s.gamma, 2.2);
    EXPECT_EQ(s.brightness, 40);
    EXPECT_EQ(s.current_limit_ma, 3000);
    EXPECT_DOUBLE_EQ(s.channel_ma, 12.5);
    EXPECT_EQ(s.send, send_policy::changes);

    ASSERT_TRUE(parse_output_url("e131://multicast?universe=7&priority=150&source=Hall%20board"
                                 "&cid=0123abcd-4567-89ab-cdef-0123456789ab&universe-size=512",
                                 s, why))
        << why;
    EXPECT_TRUE(s.multicast);
    EXPECT_TRUE(s.host.empty());
    EXPECT_EQ(s.universe, 7);
    EXPECT_EQ(s.priority, 150);
    EXPECT_EQ(s.source_name, "Hall board");
    EXPECT_EQ(s.universe_size, 512);

    ASSERT_TRUE(parse_output_url("artnet://[::1]:6455/?net=3&subnet=15&universe=2&channels=1", s, why)) << why;
    EXPECT_EQ(s.host, "::1");
    EXPECT_EQ(s.port, 6455);
    EXPECT_EQ(s.net, 3);
    EXPECT_EQ(s.subnet, 15);
    EXPECT_EQ(s.channels, 1);

    // An IPv6 literal with or without its port.
    for (const char* url : {"ddp://[::1]", "e131://[::1]/", "artnet://[2001:db8::7]"}) {
        ASSERT_TRUE(parse_output_url(url, s, why)) << url << ": " << why;
        EXPECT_EQ(s.host.find(':') != std::string::npos, true) << url;
        EXPECT_EQ(s.port, 0) << url;
    }

    ASSERT_TRUE(parse_output_url("e131://h?sync=7", s, why)) << why;
    EXPECT_EQ(s.sync, 7);
    ASSERT_TRUE(parse_output_url("artnet://h?sync=yes", s, why)) << why;
    EXPECT_EQ(s.sync, 1);
    ASSERT_TRUE(parse_output_url("artnet://h?sync=no", s, why)) << why;
    EXPECT_EQ(s.sync, 0);

    ASSERT_TRUE(parse_output_url("raw:/tmp/a?b", s, why)) << why;
    EXPECT_EQ(s.protocol, output_protocol::raw);
    EXPECT_EQ(s.raw_path, "/tmp/a?b");
}

TEST(output_settings, defaults_suit_an_rgb_board_in_red) {
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("e131://10.0.0.5", s, why)) << why;
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(default_port(s.protocol), 5568);
    EXPECT_EQ(s.channels, 3);
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_DOUBLE_EQ(s.gamma, 2.8);
    EXPECT_EQ(s.brightness, 100);
    EXPECT_EQ(s.send, send_policy::every_frame);
}

// Every bad URL is refused with one line that names the part at fault and what is allowed.
TEST(output_settings, bad_urls_name_the_parameter_and_what_is_allowed) {
    struct bad {
        const char* url;
        const char* says;
    };
    const bad cases[] = {
        {"udp://host", "allowed: ddp://HOST"},
        {"ddp://", "needs a host"},
        {"ddp://host:0", "port is '0'; allowed: a whole number from 1 to 65535"},
        {"ddp://host:99999", "port"},
        {"ddp://ho st", "needs a host"},
        {"ddp://[::1", "closing ']'"},
        {"raw:", "raw:-"},
        {"ddp://h?first=middle", "parameter first is 'middle'; allowed: top-left, top-right, bottom-left or bottom-right"},
        {"ddp://h?runs=diagonal", "parameter runs"},
        {"ddp://h?zigzag=maybe", "parameter zigzag is 'maybe'; allowed: yes or no"},
        {"ddp://h?rotate=45", "parameter rotate is '45'; allowed: 0, 90, 180 or 270"},
        {"ddp://h?mirror=up", "parameter mirror"},
        {"ddp://h?tiles=5x3", "parameter tiles is '5x3'; allowed: ACROSSxDOWN, each a divisor of 24"},
        {"ddp://h?tiles=3", "parameter tiles"},
        {"ddp://h?channels=4", "parameter channels is '4'; allowed: 1"},
        {"ddp://h?colour=orange", "parameter colour is 'orange'; allowed"},
        {"ddp://h?order=rrg", "parameter order is 'rrg'; allowed: rgb"},
        {"ddp://h?gamma=0.5", "parameter gamma is '0.5'; allowed: a number from 1.0 (linear) to 4.0"},
        {"ddp://h?brightness=101", "parameter brightness is '101'; allowed: a whole number from 0 to 100"},
        {"ddp://h?brightness=", "parameter brightness is ''"},
        {"ddp://h?current-limit=-1", "parameter current-limit"},
        {"ddp://h?channel-ma=0", "parameter channel-ma"},
        {"ddp://h?send=sometimes", "parameter send is 'sometimes'; allowed: every or changes"},
        {"ddp://h?fps=3", "unknown output parameter 'fps'; allowed: first"},
        {"ddp://h?brightness", "'brightness' needs a value"},
        {"ddp://h?brightness=5&brightness=6", "parameter brightness is given twice"},
        {"ddp://h?source=a%2", "broken %-escape"},
        {"ddp://h?universe=1", "DDP has none"},
        {"ddp://h?priority=10", "E1.31's; allowed only with e131://"},
        {"e131://h?net=1", "Art-Net's; allowed only with artnet://"},
        {"e131://h?universe=0", "parameter universe is 0; allowed: 1 to 63996"},
        {"e131://h?universe=63999", "parameter universe is 63999"},
        {"e131://h?priority=201", "parameter priority is '201'; allowed: a whole number from 0 to 200"},
        {"e131://h?source=0123456789012345678901234567890123456789012345678901234567890123",
         "parameter source is 64 bytes long; allowed: 1 to 63 bytes"},
        {"e131://h?cid=not-a-uuid", "parameter cid is 'not-a-uuid'; allowed: a UUID"},
        {"e131://h?universe-size=513", "parameter universe-size"},
        {"artnet://h?universe=16", "parameter universe is 16; allowed for Art-Net: 0 to 15"},
        {"artnet://h?net=128", "parameter net is '128'; allowed: a whole number from 0 to 127"},
        {"artnet://h?net=127&subnet=15&universe=15", "leave no room"},
        {"ddp://h?map=", "parameter map is empty"},
        {"ddp://h?map=m.txt&zigzag=yes&rotate=90",
         "parameter map replaces the wiring parameters (zigzag, rotate); give either map or those"},
        {"ddp://::1", "an IPv6 address goes in brackets, as in [::1]"},
        {"ddp://[::1]:", "port is ''"},
        {"ddp://[::1]x", "after ']' only :PORT may follow"},
        {"ddp://h?sync=yes", "DDP needs no synchronisation"},
        {"e131://h?sync=yes", "parameter sync is 'yes'; allowed for E1.31: no, or the universe of the sync packets"},
        {"e131://h?sync=64000", "parameter sync is '64000'"},
        {"artnet://h?sync=3", "parameter sync is '3'; allowed: yes (an ArtSync after every frame) or no"},
    };
    for (const bad& c : cases) {
        output_settings s;
        std::string why;
        EXPECT_FALSE(parse_output_url(c.url, s, why)) << c.url;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.url << " said: " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.url;
    }
}

// A configuration file's table sets parameters one by one and is then checked whole; a
// refusal names the parameter it is about, so the file can point at it.
TEST(output_settings, parameters_set_one_by_one_are_checked_together) {
    struct case_t {
        const char* url;
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* about;
        const char* says;
    };
    const case_t cases[] = {
        {"artnet://127.0.0.1", {{"universe", "3"}, {"priority", "7"}}, "priority", "E1.31's"},
        {"e131://127.0.0.1", {{"universe", "0"}}, "universe", "parameter universe is 0"},
        {"e131://127.0.0.1", {{"universe-size", "1"}, {"universe", "63990"}}, "universe", "parameter universe is 63990"},
        {"ddp://127.0.0.1", {{"universe-size", "100"}}, "universe-size", "DDP has none"},
        {"ddp://127.0.0.1", {{"tiles", "2x2"}, {"map", "m.txt"}}, "map", "parameter map replaces the wiring parameters (tiles)"},
        // The raw stream is the panel itself: a curve, a colour or a wiring has nothing to act on.
        {"raw:-", {{"gamma", "2.2"}}, "gamma",
         "a raw output writes the levels 0..63 as they are and takes no parameters; gamma is for ddp://, e131:// and "
         "artnet://"},
        {"raw:/tmp/panel.fifo", {{"zigzag", "yes"}, {"brightness", "50"}}, "zigzag", "takes no parameters; zigzag is"},
    };
    for (const case_t& c : cases) {
        output_settings s;
        std::string why;
        ASSERT_TRUE(parse_output_url(c.url, s, why)) << why;
        for (const auto& [name, value] : c.parameters) ASSERT_TRUE(set_output_parameter(s, name, value, why)) << why;
        std::string about;
        EXPECT_FALSE(validate_output_settings(s, why, &about)) << c.url;
        EXPECT_EQ(about, c.about) << c.url;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("raw:-", s, why)) << why;
    EXPECT_FALSE(set_output_parameter(s, "brightness", "lots", why));
    EXPECT_NE(why.find("brightness"), std::string::npos) << why;
}

} // namespace
} // namespace glowgrid
