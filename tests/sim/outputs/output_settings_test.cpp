/*
 * Checks how an output URL turns into output_settings and how bad input is refused. A URL goes
 * whole through parse_output_url, while a table of single values goes through set_output_parameter
 * on already parsed settings and is then judged as a combination by validate_output_settings.
 * Refusals are matched on a fragment of the message, so the wording around that fragment may
 * change but the fragment itself may not. The remaining tests hold the defaults, the help text,
 * given_parameters and first_universe to what the parser does. No test opens an output; hosts and
 * device paths serve only as URL text.
 */
#include "outputs/output_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace glowgrid {
namespace {

// Parses one settings object again and again, once per URL form. Because s is reused, a check can
// also fail when a value from the previous URL survives, so the order of the blocks matters when
// editing.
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
    // Two hex digits per channel in the order red, green, blue: ff is 255, 80 is 128, 00 is 0.
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 3>{255, 128, 0}));
    // The order is kept as indices into rgb: g is 1, r is 0, b is 2, which makes grb {1, 0, 2}.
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
    // s.host held board.local from the first URL, so this also shows that a new parse clears the
    // old host. Multicast is marked by its flag alone, not by a host name.
    EXPECT_TRUE(s.host.empty());
    EXPECT_EQ(s.universe, 7);
    EXPECT_EQ(s.priority, 150);
    EXPECT_EQ(s.source_name, "Hall board");
    EXPECT_EQ(s.universe_size, 512);

    // The brackets only separate the address from the port and are not kept in the host. A slash
    // before the query is accepted too.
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
        // Port 0 means the URL gave none. The first pass would still find 6455 here if the
        // previous parse left its port behind.
        EXPECT_EQ(s.port, 0) << url;
    }

    // One integer serves both protocols: for E1.31 it is the universe of the sync packets, for
    // Art-Net it is 1 for yes and 0 for no.
    ASSERT_TRUE(parse_output_url("e131://h?sync=7", s, why)) << why;
    EXPECT_EQ(s.sync, 7);
    ASSERT_TRUE(parse_output_url("artnet://h?sync=yes", s, why)) << why;
    EXPECT_EQ(s.sync, 1);
    ASSERT_TRUE(parse_output_url("artnet://h?sync=no", s, why)) << why;
    EXPECT_EQ(s.sync, 0);

    // After raw: the rest is taken as the path, so the question mark belongs to the file name and
    // starts no query.
    ASSERT_TRUE(parse_output_url("raw:/tmp/a?b", s, why)) << why;
    EXPECT_EQ(s.protocol, output_protocol::raw);
    EXPECT_EQ(s.raw_path, "/tmp/a?b");
}

// A URL with nothing but a host shows the value each field has when no parameter touches it.
TEST(output_settings, defaults_suit_an_rgb_board_in_red) {
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("e131://10.0.0.5", s, why)) << why;
    // The settings keep 0 rather than the protocol's port; default_port supplies 5568 separately,
    // so a port that was given stays distinguishable from one that was not.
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
    // The universe limits follow from the panel's size: 576 LEDs of 3 channels are 1728 channels,
    // which take four universes of 510, 510, 510 and 198. E1.31 may therefore start at 63996 at
    // the latest, ending at 63999. Art-Net's net 127, sub-net 15, universe 15 is port address
    // 127·256 + 15·16 + 15 = 32767, the last one, with no room for the other three.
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
    // Fresh settings for each case, so no refusal can depend on what an earlier URL left behind.
    for (const bad& c : cases) {
        output_settings s;
        std::string why;
        EXPECT_FALSE(parse_output_url(c.url, s, why)) << c.url;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.url << " said: " << why;
        // A newline at the very end would fail here as well.
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.url;
    }
}

// A configuration file's table sets parameters one by one and is then checked whole; a
// refusal names the parameter it is about, so the file can point at it.
TEST(output_settings, parameters_set_one_by_one_are_checked_together) {
    // about is the parameter name that validate_output_settings must report through its last
    // argument, and says is a fragment of its message.
    struct case_t {
        const char* url;
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* about;
        const char* says;
    };
    // With one channel per universe the panel's 1728 channels need 1728 universes, but from 63990
    // only ten are left up to 63999. The blame falls on universe, not on universe-size. Where
    // several parameters are at fault, as with zigzag and brightness on a raw output, a single one
    // is reported.
    const case_t cases[] = {
        {"artnet://127.0.0.1", {{"universe", "3"}, {"priority", "7"}}, "priority", "E1.31's"},
        {"e131://127.0.0.1", {{"universe", "0"}}, "universe", "parameter universe is 0"},
        {"e131://127.0.0.1", {{"universe-size", "1"}, {"universe", "63990"}}, "universe", "parameter universe is 63990"},
        {"ddp://127.0.0.1", {{"universe-size", "100"}}, "universe-size", "DDP has none"},
        {"ddp://127.0.0.1", {{"tiles", "2x2"}, {"map", "m.txt"}}, "map", "parameter map replaces the wiring parameters (tiles)"},
        // The raw stream is the panel itself: a curve, a colour or a wiring has nothing to act on.
        {"raw:-", {{"gamma", "2.2"}}, "gamma",
         "a raw output writes the levels 0..63 as they are and takes no parameters; gamma is for ddp://, e131://, "
         "artnet://, spi: and serial:"},
        {"raw:/tmp/panel.fifo", {{"zigzag", "yes"}, {"brightness", "50"}}, "zigzag", "takes no parameters; zigzag is"},
        {"raw:-", {{"sync", "yes"}}, "sync", "takes no parameters; sync is for e131:// and artnet://"},
    };
    for (const case_t& c : cases) {
        output_settings s;
        std::string why;
        ASSERT_TRUE(parse_output_url(c.url, s, why)) << why;
        // Each value must be accepted on its own, even a priority on Art-Net, so that the refusal
        // below can come only from the check of the whole.
        for (const auto& [name, value] : c.parameters) ASSERT_TRUE(set_output_parameter(s, name, value, why)) << why;
        std::string about;
        EXPECT_FALSE(validate_output_settings(s, why, &about)) << c.url;
        EXPECT_EQ(about, c.about) << c.url;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("raw:-", s, why)) << why;
    // A value that cannot be read is refused at once, without waiting for validation, even on a
    // raw output that takes no parameters.
    EXPECT_FALSE(set_output_parameter(s, "brightness", "lots", why));
    EXPECT_NE(why.find("brightness"), std::string::npos) << why;
}

// A parameter counts as given when it is set away from its default, whatever the
// spelling; the list follows --help's order.
TEST(output_settings, given_parameters_are_those_set_away_from_their_defaults) {
    struct case_t {
        const char* url;
        std::vector<std::string_view> given;
    };
    // Values are compared, not text: 2.80 equals the default 2.8 and ff0000 is the default red.
    // The spelling color is reported as colour, and zigzag comes before it although the URL has
    // them the other way round. universe=1 counts as given even though E1.31 starts at 1 anyway,
    // so "not given" is kept apart from 1.
    const case_t cases[] = {
        {"ddp://h", {}},
        {"ddp://h?colour=ff0000&gamma=2.80&tile-zigzag=yes&send=every", {}},
        {"ddp://h?color=blue&zigzag=yes", {"zigzag", "colour"}},
        {"e131://h?universe=1&cid-file=/tmp/id", {"universe", "cid-file"}},
        {"artnet://h?sync=yes&net=2", {"net", "sync"}},
        {"serial:/dev/ttyUSB0?protocol=adalight&baud=115200", {}},
        {"spi:/dev/spidev0.0?speed=3000000&chip=ws2812&zigzag=yes", {"zigzag", "chip", "speed"}},
    };
    for (const case_t& c : cases) {
        output_settings s;
        std::string why;
        ASSERT_TRUE(parse_output_url(c.url, s, why)) << c.url << ": " << why;
        EXPECT_EQ(given_parameters(s), c.given) << c.url;
    }
}

// Every parameter --help shows with a default reads that default back unchanged, and
// every parameter the parser takes is in --help, under each of its spellings.
TEST(output_settings, help_lists_every_parameter_with_the_default_it_has) {
    const std::string help = output_help_text();
    // The newline and four spaces tie the match to the start of a help entry, so a name mentioned
    // within a description does not count.
    for (const std::string_view name : output_parameter_names())
        EXPECT_NE(help.find("\n    " + std::string(name)), std::string::npos) << name;
    EXPECT_NE(help.find("also color"), std::string::npos);
    int defaults_shown = 0;
    // at stands on the newline, so at + 5 skips it and the four spaces. The piece runs to the next
    // space or newline: an entry beginning "gamma=2.8 " yields "gamma=2.8".
    for (std::size_t at = help.find("\n    "); at != std::string::npos; at = help.find("\n    ", at + 1)) {
        const std::string line = help.substr(at + 5, help.find_first_of(" \n", at + 5) - at - 5);
        const auto equals = line.find('=');
        // A line indented deeper than four spaces gives an empty piece, and an entry without an
        // equals sign shows no default; neither has anything to read back.
        if (line.empty() || equals == std::string::npos) continue;
        // The help shows one default per entry, so it has to hold under each of these protocols.
        // Raw is left out because it takes no parameters.
        for (const output_protocol protocol : {output_protocol::ddp, output_protocol::e131, output_protocol::artnet,
                                               output_protocol::spi, output_protocol::serial}) {
            output_settings s;
            s.protocol = protocol;
            // Copied after the protocol is set, so that the comparison below can differ only
            // through the parameter.
            const output_settings before = s;
            std::string why;
            ASSERT_TRUE(set_output_parameter(s, line.substr(0, equals), line.substr(equals + 1), why)) << line << why;
            EXPECT_EQ(s, before) << line;
        }
        ++defaults_shown;
    }
    // Guards the loop itself: if the help's layout changed and the search found no entries, the
    // checks above would pass without having run.
    EXPECT_GT(defaults_shown, 20);
}

// Both spellings lead to the same field, and messages use colour as the main name.
TEST(output_settings, colour_has_a_second_spelling_that_counts_as_the_same_parameter) {
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("ddp://h?color=00ff80", s, why)) << why;
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 3>{0, 255, 128}));
    // One use of each spelling clashes just like the same spelling given twice.
    EXPECT_FALSE(parse_output_url("ddp://h?colour=red&color=blue", s, why));
    EXPECT_EQ(why, "parameter colour is given twice; allowed: once");
    EXPECT_FALSE(parse_output_url("ddp://h?colr=red", s, why));
    EXPECT_NE(why.find("colour (or color)"), std::string::npos) << why;
}

// The E1.31 and Art-Net default universes, as the encoders and the checks take them.
TEST(output_settings, the_first_universe_is_the_given_one_or_the_protocols_own) {
    struct case_t {
        const char* url;
        int first;
    };
    // Without a universe parameter E1.31 starts at 1 and Art-Net at 0. DDP has no universes, which
    // -1 stands for, so a caller must not take that result as a number to send.
    const case_t cases[] = {
        {"e131://h", 1}, {"e131://h?universe=9", 9}, {"artnet://h", 0}, {"artnet://h?universe=3", 3}, {"ddp://h", -1},
    };
    for (const case_t& c : cases) {
        output_settings s;
        std::string why;
        ASSERT_TRUE(parse_output_url(c.url, s, why)) << why;
        EXPECT_EQ(first_universe(s), c.first) << c.url;
    }
}

} // namespace
} // namespace glowgrid
