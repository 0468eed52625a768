/*
 * Checks how a TOML config becomes a service_config, and how its schedule turns a minute of the
 * day into a brightness. The text goes through read_config, which takes a path, or through
 * parse_config, which takes the text and the file's name; both return false on failure and give
 * the reason in a string. The name does real work in parse_config: it prefixes the messages and
 * supplies the folder for relative paths. Scheduled times are minutes since midnight, and
 * scheduled_brightness looks them up without a clock. Each test builds its own config, so no state
 * passes between them.
 */
#include "service/config.h"

#include "run_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace glowgrid;

TEST(config, the_documented_example_loads) {
    service_config config;
    std::string why;
    // SHOW_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
    ASSERT_TRUE(read_config(SHOW_SOURCE_DIR "/docs/glowgrid.toml", config, why)) << why;
    // An ASSERT, because the next line indexes the first output; an EXPECT would carry on into an
    // empty list.
    ASSERT_EQ(config.outputs.size(), 1u);
    const output_settings& e131 = config.outputs[0].settings;
    EXPECT_EQ(e131.protocol, output_protocol::e131);
    EXPECT_EQ(e131.host, "127.0.0.1");
    EXPECT_EQ(e131.universe, 1);
    EXPECT_EQ(e131.source_name, "glowgrid hall board");
    EXPECT_EQ(config.blue, false);
    EXPECT_TRUE(config.blank_on_stop);
    // serve is tested for truth here and compared with a string in reads_every_section: false
    // means that no address was set.
    EXPECT_FALSE(config.serve);
    ASSERT_EQ(config.schedule.size(), 2u);
    // 23 * 60 is 1380, that is 23:00. At noon neither of the two periods applies, so the
    // brightness is the full 100.
    EXPECT_EQ(scheduled_brightness(config.schedule, 23 * 60), 0);
    EXPECT_EQ(scheduled_brightness(config.schedule, 19 * 60), 40);
    EXPECT_EQ(scheduled_brightness(config.schedule, 12 * 60), 100);
}

// Every key of an [[output]] table but url is the URL's query parameter of that name, with
// the same rules; numbers and true/false may be bare, files are found from the file's folder.
TEST(config, reads_every_section) {
    const char* text = R"(
colour = "blue"
blank_on_stop = false
[[output]]
url = "ddp://127.0.0.1:4049?channels=1"
brightness = 50
gamma = 2.5
zigzag = true
tiles = "3x3"
map = "maps/hall.txt"
[[output]]
url = "raw:frames.raw"
[[output]]
url = "e131://multicast"
universe = 7
source = "hall & stage"
cid-file = "/var/lib/glowgrid/cid"
sync = 99
[[output]]
url = "artnet://[::1]"
sync = true
[web]
serve = "0.0.0.0:8080"
token = "secret"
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
    EXPECT_EQ(config.outputs[0].line, 4);
    EXPECT_EQ(ddp.protocol, output_protocol::ddp);
    // The port and channels come from the URL itself, the settings after them from keys of the
    // table; both end up in the same output_settings.
    EXPECT_EQ(ddp.port, 4049);
    EXPECT_EQ(ddp.channels, 1);
    EXPECT_EQ(ddp.brightness, 50);
    EXPECT_DOUBLE_EQ(ddp.gamma, 2.5);
    EXPECT_TRUE(ddp.wiring.zigzag);
    EXPECT_EQ(ddp.wiring.tiles_across, 3);
    // The relative path is resolved against /etc/board, the folder of the name given to
    // parse_config. The raw output's file follows the same rule, while the absolute cid-file below
    // stays as written.
    EXPECT_EQ(ddp.wiring.map_file, "/etc/board/maps/hall.txt");
    EXPECT_EQ(config.outputs[1].settings.raw_path, "/etc/board/frames.raw");
    const output_settings& e131 = config.outputs[2].settings;
    EXPECT_TRUE(e131.multicast);
    EXPECT_EQ(e131.universe, 7);
    // An ampersand separates parameters in a URL query, so a key's value must not be pasted into
    // the URL unescaped: the name would be cut off after "hall ".
    EXPECT_EQ(e131.source_name, "hall & stage");
    EXPECT_EQ(e131.cid_file, "/var/lib/glowgrid/cid");
    EXPECT_EQ(e131.sync, 99);
    // The brackets belong to the URL's notation for an IPv6 address and are not part of the host.
    EXPECT_EQ(config.outputs[3].settings.host, "::1");
    // A bare true arrives as 1 in the same numeric field that holds 99 for the E1.31 output above.
    EXPECT_EQ(config.outputs[3].settings.sync, 1);
    EXPECT_EQ(config.blue, true);
    EXPECT_FALSE(config.blank_on_stop);
    EXPECT_EQ(config.serve, "0.0.0.0:8080");
    EXPECT_EQ(config.token, "secret");
    ASSERT_EQ(config.schedule.size(), 1u);
    EXPECT_EQ(config.schedule[0].from, 0);
    // 23:59 is minute 1439, the latest time the HH:MM form accepts.
    EXPECT_EQ(config.schedule[0].until, 23 * 60 + 59);
    EXPECT_EQ(config.schedule[0].brightness, 10);
}

TEST(config, an_empty_file_changes_nothing) {
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config("# nothing\n", "empty.toml", config, why)) << why;
    // The config was fresh, so these are its default values: no outputs, blue off and no periods.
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
        {"colr = \"red\"\n", "f.toml:1:1: unknown key 'colr' in the file (expected colour, blank_on_stop, output, web, schedule)"},
        {"[web]\nport = 8080\n", "f.toml:2:1: unknown key 'port' in [web] (expected serve, token)"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 5\nlevel = 3\n",
         "f.toml:5:1: unknown key 'level' in [[schedule]]"},
        {"colour = 1\n", "f.toml:1:10: expected a string for colour"},
        {"colour = \"green\"\n", "f.toml:1:10: colour must be \"red\" or \"blue\", not \"green\""},
        {"blank_on_stop = \"yes\"\n", "f.toml:1:17: expected true or false for blank_on_stop"},
        {"[web]\nserve = 8080\n", "f.toml:2:9: expected a string for serve"},
        {"[web]\ntoken = \"\"\n", "f.toml:2:9: token must not be empty"},
        {"web = 3\n", "f.toml:1:7: expected a table for [web]"},
        {"output = \"ddp://x\"\n", "f.toml:1:10: expected [[output]] tables for output"},
        {"[[output]]\nbrightness = 3\n", "f.toml:1:1: [[output]] needs a url"},
        {"[[output]]\nurl = 4048\n", "f.toml:2:7: expected a string for url"},
        {"[[output]]\nurl = \"ddp://a\"\nmap = [1, 2]\n", "f.toml:3:7: expected a string, a number or true/false for the output parameter 'map'"},
        {"[[output]]\nurl = \"ddp://a\"\n[[output]]\nurl = \"ddp://b\"\n[[output]]\nurl = \"ddp://a:4048\"\n",
         "f.toml:5:1: duplicate output ddp://a:4048 (the same as at line 1)"},
        // The outputs' own rules, pointing at the key or the table they are about.
        {"[[output]]\nurl = \"smtp://a\"\n", "f.toml:2:7: output 'smtp://a' is not understood; allowed: ddp://"},
        {"[[output]]\nurl = \"ddp://a\"\nbrightnes = 5\n", "f.toml:3:1: unknown output parameter 'brightnes'; allowed: first"},
        {"[[output]]\nurl = \"ddp://a\"\nbrightness = 101\n", "f.toml:3:14: parameter brightness is '101'; allowed:"},
        {"[[output]]\nurl = \"ddp://a\"\nzigzag = \"sometimes\"\n", "f.toml:3:10: parameter zigzag is 'sometimes'"},
        {"[[output]]\nurl = \"ddp://a\"\ngamma = 9.5\n", "f.toml:3:9: parameter gamma is '9.5'"},
        {"\n[[output]]\nurl = \"ddp://a\"\npriority = 5\n", "f.toml:2:1: parameters priority, source, cid and cid-file are E1.31's"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 100\n",
         "f.toml:4:14: brightness must be 0 to 99, not 100"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = -1\n",
         "f.toml:4:14: brightness must be 0 to 99, not -1"},
        {"[[schedule]]\nfrom = \"24:00\"\nuntil = \"02:00\"\nbrightness = 0\n",
         "f.toml:2:8: expected a time of day \"HH:MM\" (00:00 to 23:59) for from"},
        {"[[schedule]]\nfrom = \"1:00\"\nuntil = \"02:00\"\nbrightness = 0\n", "f.toml:2:8: expected a time of day"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"01:60\"\nbrightness = 0\n", "f.toml:3:9: expected a time of day"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"01:00\"\nbrightness = 0\n", "f.toml:3:9: until must differ from from"},
        {"[[schedule]]\nfrom = \"01:00\"\nbrightness = 0\n", "f.toml:1:1: [[schedule]] needs until"},
        {"[[schedule]]\nfrom = \"01:00\"\nuntil = \"02:00\"\nbrightness = 1.5\n", "f.toml:4:14: expected a whole number for brightness"},
        // Not TOML at all, and keys or tables given twice: the reader's own messages.
        {"colour = \"red\"\ncolour = \"blue\"\n", "f.toml:2:"},
        {"[web]\n[web]\n", "f.toml:2:"},
        {"colour = \n", "f.toml:1:"},
        {"\xff\xfe = 1\n", "f.toml:1:"},
        {"blank_on_stop = tru\ne\n", "f.toml:1:"}, // the library quotes the text across the line break
    };
    for (const mistake& m : cases) {
        service_config config;
        // A value set beforehand shows whether a refused parse touched the config: one that reset
        // it before accepting the whole file would lose the token.
        config.token = "kept";
        std::string why;
        EXPECT_FALSE(parse_config(m.text, "f.toml", config, why)) << m.text;
        // rfind from position 0 can match only at the start, so said is a prefix. That lets a case
        // stop early where the rest is a long list or the TOML library's own wording.
        EXPECT_EQ(why.rfind(m.said, 0), 0u) << "for " << m.text << "said: " << why;
        // Library messages may quote the file's text, line breaks included, so this holds for them
        // as well as for glowgrid's own.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_EQ(config.token, "kept") << "a refused file changes nothing: " << m.text;
    }
}

TEST(config, unreadable_files_are_named) {
    const test_support::run_folder folder;
    const std::string missing = folder.file("missing.toml");
    const std::string directory = folder.file("data");
    // On Linux a directory can be opened for reading and fails only at the read, so checking the
    // open alone would not catch the second path.
    for (const std::string& file : {missing, directory}) {
        service_config config;
        std::string why;
        EXPECT_FALSE(read_config(file, config, why));
        EXPECT_EQ(why.rfind(file + ": cannot read: ", 0), 0u) << why;
    }
}

TEST(config, the_darkest_period_that_holds_a_minute_wins) {
    // Each entry is from, until and brightness. A period whose until is smaller than its from runs
    // over midnight, so the first one covers 1320 to 1439 and 0 to 419.
    const std::vector<schedule_period> schedule = {
        {22 * 60, 7 * 60, 0},  // over midnight
        {18 * 60, 23 * 60, 40},
        {12 * 60, 12 * 60 + 1, 70},
    };
    struct at {
        int minute;
        int brightness;
    };
    // The minutes sit on both sides of each edge: from is included and until is not, so 419 gives
    // 0 but 420 gives 100. At 22:00 the first two periods overlap and the lower value, 0, wins
    // over 40. The last period is a single minute long: 720 gives 70, 721 already 100.
    for (const at a : {at{0, 0}, at{7 * 60 - 1, 0}, at{7 * 60, 100}, at{18 * 60 - 1, 100}, at{18 * 60, 40},
                       at{22 * 60 - 1, 40}, at{22 * 60, 0}, at{23 * 60 + 59, 0}, at{12 * 60, 70}, at{12 * 60 + 1, 100}})
        EXPECT_EQ(scheduled_brightness(schedule, a.minute), a.brightness) << a.minute;
    // Without periods nothing dims the board.
    EXPECT_EQ(scheduled_brightness({}, 600), 100);
}

} // namespace
