#include "service/config.h"

#include "sim/run_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace glowgrid;

// The example plays around the clock: a hobbyist who copies it gets a board that never
// goes dark unasked. Its schedule is there to uncomment.
TEST(config, the_documented_example_loads) {
    service_config config;
    std::string why;
    ASSERT_TRUE(read_config(SHOW_SOURCE_DIR "/docs/glowgrid.toml", config, why)) << why;
    ASSERT_EQ(config.outputs.size(), 1u);
    const output_settings& e131 = config.outputs[0].settings;
    EXPECT_EQ(e131.protocol, output_protocol::e131);
    EXPECT_EQ(e131.host, "127.0.0.1");
    EXPECT_EQ(e131.universe, 1);
    EXPECT_EQ(e131.source_name, "glowgrid hall board");
    EXPECT_EQ(config.blue, false);
    EXPECT_TRUE(config.blank_on_stop);
    EXPECT_FALSE(config.serve);
    EXPECT_FALSE(config.show);
    EXPECT_TRUE(config.schedule.empty());

    // Its commented-out schedule and [web], uncommented, are good ones once the token's
    // placeholder, which anyone who has read the example knows, is replaced.
    std::string uncommented;
    std::istringstream lines(test_support::read_file(SHOW_SOURCE_DIR "/docs/glowgrid.toml"));
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "# [[schedule]]" || line == "# [web]") in_section = true;
        if (line.empty()) in_section = false;
        const bool setting = in_section && line.starts_with("# ") && line.size() > 2 && line[2] != ' ';
        uncommented += (setting ? line.substr(2) : line) + "\n";
    }
    EXPECT_FALSE(parse_config(uncommented, "glowgrid.toml", config, why));
    EXPECT_NE(why.find("is the example's placeholder"), std::string::npos) << why;
    const std::string placeholder = "change-me-16-chars-or-more";
    ASSERT_NE(uncommented.find(placeholder), std::string::npos);
    uncommented.replace(uncommented.find(placeholder), placeholder.size(), "a-token-of-the-owners");
    config = {};
    ASSERT_TRUE(parse_config(uncommented, "glowgrid.toml", config, why)) << why;
    ASSERT_EQ(config.schedule.size(), 2u);
    EXPECT_EQ(scheduled_brightness(config.schedule, 23 * 60), 0);
    EXPECT_EQ(scheduled_brightness(config.schedule, 19 * 60), 40);
    EXPECT_EQ(scheduled_brightness(config.schedule, 12 * 60), 100);
    EXPECT_EQ(config.serve, "127.0.0.1:8080");
    EXPECT_EQ(config.hosts, std::vector<std::string>{"board.local"});
}

// Every key of an [[output]] table but url is the URL's query parameter of that name, with
// the same rules; numbers and true/false may be bare, files are found from the file's folder.
TEST(config, reads_every_section) {
    const char* text = R"(
colour = "blue"
blank_on_stop = false
show = "shows/hall/show.toml"
[[output]]
url = "ddp://127.0.0.1:4049?channels=1"
brightness = 50
gamma = 2.5
zigzag = true
tiles = "3x3"
[[output]]
url = "raw:frames.raw"
[[output]]
url = "e131://multicast"
universe = 7
source = "hall & stage"
cid-file = "/var/lib/glowgrid/cid"
map = "maps/hall.txt"
sync = 99
[[output]]
url = "artnet://[::1]"
sync = true
[web]
serve = "0.0.0.0:8080"
token = "secret-of-the-hall"
hosts = ["board.local", "hall.example.org"]
[[schedule]]
from = "00:00"
until = "23:59"
brightness = 10
)";
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config(text, "/etc/board/board.toml", config, why)) << why;
    ASSERT_EQ(config.outputs.size(), 4u);
    const output_settings& ddp = config.outputs[0].settings;
    EXPECT_EQ(config.outputs[0].line, 5);
    EXPECT_EQ(ddp.protocol, output_protocol::ddp);
    EXPECT_EQ(ddp.port, 4049);
    EXPECT_EQ(ddp.channels, 1);
    EXPECT_EQ(ddp.brightness, 50);
    EXPECT_DOUBLE_EQ(ddp.gamma, 2.5);
    EXPECT_TRUE(ddp.wiring.zigzag);
    EXPECT_EQ(ddp.wiring.tiles_across, 3);
    EXPECT_EQ(config.outputs[0].map_at.line, 6) << "without a map, the url";
    EXPECT_EQ(config.outputs[1].settings.raw_path, "/etc/board/frames.raw");
    const output_settings& e131 = config.outputs[2].settings;
    EXPECT_TRUE(e131.multicast);
    EXPECT_EQ(e131.universe, 7);
    EXPECT_EQ(e131.source_name, "hall & stage");
    EXPECT_EQ(e131.cid_file, "/var/lib/glowgrid/cid");
    EXPECT_EQ(e131.wiring.map_file, "/etc/board/maps/hall.txt");
    EXPECT_EQ(config.outputs[2].map_at.line, 18);
    EXPECT_EQ(config.outputs[2].map_at.column, 7);
    EXPECT_EQ(e131.sync, 99);
    EXPECT_EQ(config.outputs[3].settings.host, "::1");
    EXPECT_EQ(config.outputs[3].settings.sync, 1);
    EXPECT_EQ(config.blue, true);
    EXPECT_FALSE(config.blank_on_stop);
    EXPECT_EQ(config.serve, "0.0.0.0:8080");
    EXPECT_EQ(config.token, "secret-of-the-hall");
    EXPECT_EQ(config.hosts, (std::vector<std::string>{"board.local", "hall.example.org"}));
    EXPECT_EQ(config.serve_at.line, 24);
    EXPECT_EQ(config.serve_at.column, 9);
    EXPECT_EQ(config.show, "/etc/board/shows/hall/show.toml");
    ASSERT_EQ(config.schedule.size(), 1u);
    EXPECT_EQ(config.schedule[0].from, 0);
    EXPECT_EQ(config.schedule[0].until, 23 * 60 + 59);
    EXPECT_EQ(config.schedule[0].brightness, 10);
}

// A URL and its table's keys are checked as one: what the URL alone lacks (an spi:
// output's chip) or would not allow (one channel for Adalight, the default framing) a
// key may settle.
TEST(config, a_wired_outputs_url_and_keys_are_checked_together) {
    const char* text = R"(
[[output]]
url = "spi:bus?tiles=2x2"
chip = "ws2812"
speed = 2200000
[[output]]
url = "serial:/dev/ttyUSB0?channels=1"
protocol = "tpm2"
baud = 1000000
)";
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config(text, "/etc/board/board.toml", config, why)) << why;
    ASSERT_EQ(config.outputs.size(), 2u);
    const output_settings& spi = config.outputs[0].settings;
    EXPECT_EQ(spi.device, "/etc/board/bus");
    EXPECT_EQ(spi.chip, led_chip::ws2812);
    EXPECT_EQ(spi.speed_hz, 2200000);
    EXPECT_EQ(spi.wiring.tiles_across, 2);
    const output_settings& serial = config.outputs[1].settings;
    EXPECT_EQ(serial.framing, serial_framing::tpm2);
    EXPECT_EQ(serial.baud, 1000000);
    EXPECT_EQ(serial.channels, 1);
}

TEST(config, an_empty_file_changes_nothing) {
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config("# nothing\n", "empty.toml", config, why)) << why;
    EXPECT_TRUE(config.outputs.empty());
    EXPECT_FALSE(config.blue);
    EXPECT_TRUE(config.schedule.empty());
}

// Every mistake is one line: the file, the line and column of the offending key or value,
// and what was expected.
TEST(config, mistakes_name_file_line_column_and_what_was_expected) {
    struct mistake {
        const char* text;
        const char* said;
    };
    const mistake cases[] = {
        {"colr = \"red\"\n",
         "f.toml:1:1: unknown key 'colr' in the file (expected colour, blank_on_stop, show, output, web, schedule)"},
        {"[web]\nport = 8080\n", "f.toml:2:1: unknown key 'port' in [web] (expected serve, token, hosts)"},
        {"[web]\nhosts = \"board.local\"\n", "f.toml:2:9: expected a list of names for hosts, as hosts = [\"board.local\"]"},
        {"[web]\nhosts = [\"board.local\", 7]\n", "f.toml:2:25: expected a string for hosts"},
        {"[web]\nhosts = [\"board.local\", \"http://x\"]\n",
         "f.toml:2:25: web host \"http://x\" is not a host name (as board.local) or an IP address"},
        {"[web]\ntoken = \"change-me-16-chars-or-more\"\n", "f.toml:2:9: web token \"change-me-16-chars-or-more\" is the example's placeholder"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 5\nlevel = 3\n",
         "f.toml:5:1: unknown key 'level' in [[schedule]]"},
        {"colour = 1\n", "f.toml:1:10: expected a string for colour"},
        {"colour = \"green\"\n", "f.toml:1:10: colour must be \"red\" or \"blue\", not \"green\""},
        {"blank_on_stop = \"yes\"\n", "f.toml:1:17: expected true or false for blank_on_stop"},
        {"[web]\nserve = 8080\n", "f.toml:2:9: expected a string for serve"},
        {"[web]\ntoken = \"\"\n", "f.toml:2:9: token must not be empty"},
        // [web] by the web server's own rules, so the next start takes what passes here.
        {"[web]\nserve = \"8080x\"\n", "f.toml:2:9: serve takes [ADDR:]PORT with a port of 0..65535, not \"8080x\""},
        {"[web]\nserve = \"\"\n", "f.toml:2:9: serve takes [ADDR:]PORT"},
        {"[web]\nserve = \"board.local:80\"\n", "f.toml:2:9: serve: \"board.local\" is not an IP address"},
        {"[web]\nserve = \"::1:80\"\n", "f.toml:2:9: serve: write an IPv6 address in brackets"},
        {"[web]\nserve = \"0.0.0.0:8080\"\ntoken = \"short\"\n",
         "f.toml:3:9: web token must be 16 to 256 characters of letters, digits and -._~+/="},
        {"show = 3\n", "f.toml:1:8: expected a string for show"},
        {"show = \"\"\n", "f.toml:1:8: show must name a content file"},
        {"web = 3\n", "f.toml:1:7: expected a table for [web]"},
        {"output = \"ddp://x\"\n", "f.toml:1:10: expected [[output]] tables for output"},
        {"[[output]]\nbrightness = 3\n", "f.toml:1:1: [[output]] needs a url"},
        {"[[output]]\nurl = 4048\n", "f.toml:2:7: expected a string for url"},
        {"[[output]]\nurl = \"ddp://a\"\nmap = [1, 2]\n", "f.toml:3:7: expected a string, a number or true/false for the output parameter 'map'"},
        {"[[output]]\nurl = \"ddp://a\"\n[[output]]\nurl = \"ddp://b\"\n[[output]]\nurl = \"ddp://a:4048\"\n",
         "f.toml:5:1: duplicate output ddp://a:4048 (the same as at line 1)"},
        // A protocol's first universe, written out or left to its default, is the same output.
        {"[[output]]\nurl = \"e131://a\"\n[[output]]\nurl = \"e131://a?universe=1\"\n",
         "f.toml:3:1: duplicate output e131://a?universe=1 (the same as at line 1)"},
        // Two spellings of one parameter are one parameter given twice; a refusal about a
        // parameter points at it under the spelling it was given by.
        {"[[output]]\nurl = \"ddp://a\"\ncolour = \"red\"\ncolor = \"blue\"\n",
         "f.toml:3:1: parameter colour is given twice; allowed: once"},
        {"[[output]]\nurl = \"raw:-\"\ncolor = \"blue\"\n", "f.toml:3:9: a raw output"},
        // The outputs' own rules, pointing at the key or the table they are about.
        {"[[output]]\nurl = \"smtp://a\"\n", "f.toml:2:7: output 'smtp://a' is not understood; allowed: ddp://"},
        {"[[output]]\nurl = \"ddp://a\"\nbrightnes = 5\n", "f.toml:3:1: unknown output parameter 'brightnes'; allowed: first"},
        {"[[output]]\nurl = \"ddp://a\"\nbrightness = 101\n", "f.toml:3:14: parameter brightness is '101'; allowed:"},
        {"[[output]]\nurl = \"ddp://a\"\nzigzag = \"sometimes\"\n", "f.toml:3:10: parameter zigzag is 'sometimes'"},
        {"[[output]]\nurl = \"ddp://a\"\ngamma = 9.5\n", "f.toml:3:9: parameter gamma is '9.5'"},
        // What only the whole output can tell points at the value it is about.
        {"\n[[output]]\nurl = \"ddp://a\"\npriority = 5\n", "f.toml:4:12: parameters priority, source, cid and cid-file are E1.31's"},
        {"[[output]]\nurl = \"e131://a\"\nuniverse = 0\n", "f.toml:3:12: parameter universe is 0; allowed: 1 to 63996"},
        {"[[output]]\nurl = \"e131://a?universe=0\"\n", "f.toml:2:7: parameter universe is 0"},
        {"[[output]]\nurl = \"artnet://a\"\nchannels = 1\nnet = 127\nsubnet = 15\nuniverse = 15\n",
         "f.toml:6:12: parameters net, subnet and universe leave no room"},
        {"[[output]]\nurl = \"ddp://a\"\nmap = \"m.txt\"\nzigzag = true\ntiles = \"2x2\"\n",
         "f.toml:3:7: parameter map replaces the wiring parameters (zigzag, tiles); give either map or those"},
        // The wired outputs' whole-output rules point at the key they are about.
        {"[[output]]\nurl = \"spi:/dev/spidev0.0\"\nchip = \"ws2812\"\nspeed = 8000000\n",
         "f.toml:4:9: parameter speed is 8000000; allowed: 2200000 to 3000000 Hz for ws2812"},
        {"[[output]]\nurl = \"spi:/dev/spidev0.0\"\nspeed = 3000000\n",
         "f.toml:2:7: output 'spi:/dev/spidev0.0' needs the strip's chip"},
        {"[[output]]\nurl = \"serial:/dev/ttyUSB0\"\nuniverse = 2\n",
         "f.toml:3:12: parameters universe and universe-size are for e131:// and artnet://; serial: has none"},
        {"[[output]]\nurl = \"raw:-\"\ngamma = 2.2\n",
         "f.toml:3:9: a raw output writes the levels 0..63 as they are and takes no parameters; gamma is for "
         "ddp://, e131://, artnet://, spi: and serial:"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 100\n",
         "f.toml:4:14: brightness must be 0 to 99, not 100"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = -1\n",
         "f.toml:4:14: brightness must be 0 to 99, not -1"},
        {"[[schedule]]\nfrom = \"24:00\"\nuntil = \"02:00\"\nbrightness = 0\n",
         "f.toml:2:8: expected a time of day \"HH:MM\" (00:00 to 23:59) for from"},
        {"[[schedule]]\nfrom = \"1:00\"\nuntil = \"02:00\"\nbrightness = 0\n", "f.toml:2:8: expected a time of day"},
        {"[[schedule]]\nfrom = 01:00:30\nuntil = \"02:00\"\nbrightness = 0\n", "f.toml:2:8: expected a time of day"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"01:60\"\nbrightness = 0\n", "f.toml:3:9: expected a time of day"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"01:00\"\nbrightness = 0\n", "f.toml:3:9: until must differ from from"},
        {"[[schedule]]\nfrom = \"01:00\"\nbrightness = 0\n", "f.toml:1:1: [[schedule]] needs until"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 1.5\n", "f.toml:4:14: expected a whole number for brightness"},
        // Not TOML at all, and keys or tables given twice: the reader's own messages.
        {"colour = \"red\"\ncolour = \"blue\"\n", "f.toml:2:"},
        {"[web]\n[web]\n", "f.toml:2:"},
        {"colour = \n", "f.toml:1:"},
        {"\xff\xfe = 1\n", "f.toml:1:"},
        {"blank_on_stop = tru\ne\n", "f.toml:1:17: tru must be written true or false"},
        // A word without quotes: what it should have been.
        {"[[output]]\nurl = \"ddp://a\"\nzigzag = yes\n", "f.toml:3:10: yes must be written \"yes\" (in quotes), or as true"},
        {"[[output]]\nurl = \"ddp://a\"\nzigzag = no   # serpentine\n",
         "f.toml:3:10: no must be written \"no\" (in quotes), or as false"},
        {"colour = red\n", "f.toml:1:10: red must be written \"red\" (in quotes)"},
        {"blank_on_stop = True\n", "f.toml:1:17: True must be written true, in small letters"},
        {"[[schedule]]\nfrom = 22:00\n", "f.toml:2:8: 22:00 must be written \"22:00\" (in quotes)"},
    };
    for (const mistake& m : cases) {
        service_config config;
        config.token = "kept";
        std::string why;
        EXPECT_FALSE(parse_config(m.text, "f.toml", config, why)) << m.text;
        EXPECT_EQ(why.rfind(m.said, 0), 0u) << "for " << m.text << "said: " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_EQ(config.token, "kept") << "a refused file changes nothing: " << m.text;
    }
}

// Only a regular file of at most 1 MiB is read: a device that never ends, a FIFO that
// nobody writes or a folder is refused at once, in one line that names the file.
TEST(config, unreadable_files_are_named) {
    const test_support::run_folder folder;
    const std::string fifo = folder.file("fifo.toml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder.file("large.toml");
    std::ofstream(large) << std::string(1024 * 1024, '#');
    std::ofstream(large, std::ios::app) << "\n";
    const struct {
        std::string file;
        std::string said;
    } cases[] = {
        {folder.file("missing.toml"), "cannot read: No such file or directory"},
        {folder.file("data"), "cannot read: not a regular file"},
        {"/dev/zero", "cannot read: not a regular file"},
        {fifo, "cannot read: not a regular file"},
        {large, "cannot read: more than 1 MiB, the most a config file may have"},
    };
    for (const auto& c : cases) {
        service_config config;
        std::string why;
        EXPECT_FALSE(read_config(c.file, config, why));
        EXPECT_EQ(why, c.file + ": " + c.said);
    }
}

// Counts are bounded as sizes are: the outputs and periods past the most a file may give
// are refused at the first one too many, and nothing of the file is used.
TEST(config, more_outputs_or_periods_than_allowed_are_refused_at_the_first_too_many) {
    std::string outputs;
    for (std::size_t i = 0; i <= most_outputs; ++i)
        outputs += "[[output]]\nurl = \"ddp://127.0.0.1:" + std::to_string(1024 + i) + "\"\n";
    std::string periods;
    for (std::size_t i = 0; i <= most_periods; ++i)
        periods += "[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 5\n";
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {outputs, "f.toml:" + std::to_string(2 * most_outputs + 1) + ":1: more than " + std::to_string(most_outputs) +
                      " outputs; a config file may give at most " + std::to_string(most_outputs)},
        {periods, "f.toml:401:1: more than 100 scheduled periods; a config file may give at most 100"},
    };
    for (const auto& c : cases) {
        service_config config;
        std::string why;
        EXPECT_FALSE(parse_config(c.text, "f.toml", config, why));
        EXPECT_EQ(why, c.said);
    }
}

TEST(config, the_darkest_period_that_holds_a_minute_wins) {
    const std::vector<schedule_period> schedule = {
        {22 * 60, 7 * 60, 0},  // over midnight
        {18 * 60, 23 * 60, 40},
        {12 * 60, 12 * 60 + 1, 70},
    };
    struct at {
        int minute;
        int brightness;
    };
    for (const at a : {at{0, 0}, at{7 * 60 - 1, 0}, at{7 * 60, 100}, at{18 * 60 - 1, 100}, at{18 * 60, 40},
                       at{22 * 60 - 1, 40}, at{22 * 60, 0}, at{23 * 60 + 59, 0}, at{12 * 60, 70}, at{12 * 60 + 1, 100}})
        EXPECT_EQ(scheduled_brightness(schedule, a.minute), a.brightness) << a.minute;
    EXPECT_EQ(scheduled_brightness({}, 600), 100);
}

} // namespace
