// glowgrid's command line: what each accepted line means, and the one-line reasons for
// the rest.
#include "options/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace glowgrid;

// The vector holds only what follows the program name, so index 0 is already the first option and
// parse_options gets no argv[0] to skip. An empty vector passes a count of 0, the plain start with
// no options.
bool parse(const std::vector<const char*>& args, options& parsed, std::string& why) {
    return parse_options(static_cast<int>(args.size()), args.data(), parsed, why);
}

// Each row is parsed into a fresh options object, then compared field by field. A row must give
// the defaults too: 400 by 400 pixels and empty file names where the line sets none.
TEST(options, accepted_lines) {
    struct accepted_case {
        std::vector<const char*> args;
        run_mode mode;
        std::string record, dump;
        // Empty when no --seconds is given, which is different from any number of ticks. Otherwise
        // it is the time in 42 ms ticks, rounded up: 1 s is 23.8 ticks and gives 24, 8.316 s is
        // exactly 198, and 0.01 s still gives 1.
        std::optional<int> ticks;
        int width, height;
    };
    // With both --record and --dump the mode is record, and the dump file is kept beside it.
    // Extensions match in either case, and what follows the '?' of a sequence file is cut from
    // record_file. The odd 241x97 is accepted for a GIF, while the refused lines show that an mp4
    // needs even sides.
    const accepted_case cases[] = {
        {{}, run_mode::window, "", "", std::nullopt, 400, 400},
        {{"--terminal"}, run_mode::terminal, "", "", std::nullopt, 400, 400},
        {{"--headless"}, run_mode::headless, "", "", std::nullopt, 400, 400},
        {{"--seconds=1", "--dump", "p.raw"}, run_mode::dump, "", "p.raw", 24, 400, 400},
        {{"--record", "show.mp4"}, run_mode::record, "show.mp4", "", std::nullopt, 400, 400},
        {{"--record", "a.GIF", "--seconds", "2", "--size", "241x97"}, run_mode::record, "a.GIF", "", 48, 241, 97},
        {{"--seconds", "8.316", "--record", "frames"}, run_mode::record, "frames", "", 198, 400, 400},
        {{"--record", "v.webm", "--dump", "p.raw"}, run_mode::record, "v.webm", "p.raw", std::nullopt, 400, 400},
        {{"--dump", "p.raw", "--seconds", "0.01"}, run_mode::dump, "", "p.raw", 1, 400, 400},
        {{"--record", "x.mp4", "--help"}, run_mode::help, "", "", std::nullopt, 400, 400},
        {{"-h"}, run_mode::help, "", "", std::nullopt, 400, 400},
        {{"--headless", "--version"}, run_mode::version, "", "", std::nullopt, 400, 400},
        {{"--record", "board.FSEQ?tiles=3x3&compression=none"}, run_mode::record, "board.FSEQ", "", std::nullopt, 400, 400},
        {{"--record", "board.fseq", "--config", "board.toml"}, run_mode::record, "board.fseq", "", std::nullopt, 400, 400},
    };
    for (const accepted_case& c : cases) {
        options parsed;
        std::string why;
        ASSERT_TRUE(parse(c.args, parsed, why)) << why;
        EXPECT_EQ(parsed.mode, c.mode);
        // For help and version only the mode counts, so the empty record name in the row with
        // x.mp4 and --help is a filler and is not checked.
        if (c.mode == run_mode::help || c.mode == run_mode::version) continue;
        EXPECT_EQ(parsed.record_file, c.record);
        EXPECT_EQ(parsed.dump_file, c.dump);
        EXPECT_EQ(parsed.ticks, c.ticks);
        EXPECT_EQ(parsed.width, c.width);
        EXPECT_EQ(parsed.height, c.height);
    }
}

// The whole reason is compared, so any change to a message's wording has to be made here as well.
TEST(options, refused_lines_say_why) {
    struct refused_case {
        std::vector<const char*> args;
        const char* why;
    };
    // Rows cover missing and empty values, bad ranges, repeated options and pairs that do not go
    // together. Control characters and backslashes from the command line come back as hex escapes,
    // a newline as \x0A and a backslash as \x5C, which keeps the reason on one line and its
    // escapes unambiguous.
    const refused_case cases[] = {
        {{"--fast"}, "unknown option '--fast' (glowgrid --help lists them)"},
        {{"--record"}, "--record needs a value"},
        {{"--record", ""}, "--record needs a file name"},
        {{"--record", "a.avi"},
         "cannot record to '.avi' files: use .mp4, .webm, .gif, .fseq (a sequence for LED players) or a folder name "
         "without an extension"},
        {{"--record", "a.fseq?send=changes"},
         "--record a.fseq: parameter send is not a sequence file's; allowed: first, runs, zigzag, rotate, mirror, tiles, "
         "tile-first, tile-runs, tile-zigzag, map, channels, colour, order, gamma, brightness, current-limit, "
         "channel-ma, compression"},
        {{"--record", "a.fseq?gamma=9"}, "--record a.fseq: parameter gamma is '9'; allowed: a number from 1.0 (linear) to 4.0"},
        {{"--record", "a.fseq", "--size", "64x64"}, "--size is for pictures; a sequence file holds the outputs' channels"},
        {{"--record", "a.mp4", "--size", "401x400"}, "a video recording needs an even width and height, not 401x400"},
        {{"--record", "a.mp4", "--seconds", "0"}, "--seconds needs a number of seconds above 0 and up to 86400, not '0'"},
        {{"--record", "a.mp4", "--seconds", "ten"}, "--seconds needs a number of seconds above 0 and up to 86400, not 'ten'"},
        {{"--record", "a.mp4", "--seconds", "1e9"}, "--seconds needs a number of seconds above 0 and up to 86400, not '1e9'"},
        {{"--record", "a.mp4", "--size", "400"}, "--size needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '400'"},
        {{"--record", "a.mp4", "--size", "8x8"}, "--size needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '8x8'"},
        {{"--record", "a.mp4", "--size", "-4x400"}, "--size needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '-4x400'"},
        {{"--terminal", "--record", "a.mp4"}, "--terminal plays in real time and cannot be combined with --record or --dump"},
        {{"--headless", "--dump", "p.raw"}, "--headless plays in real time and cannot be combined with --record or --dump"},
        {{"--headless", "--terminal"}, "--terminal and --headless are two different ways to play; give one"},
        {{"--dump"}, "--dump needs a value"},
        {{"--config", ""}, "--config needs a file name"},
        {{"--check"}, "--check checks a config file or a content file: give it with --config FILE or --show FILE"},
        {{"--config", "board.toml", "--dump", "p.raw"},
         "--config is for play in real time: it goes with the window, --terminal or --headless, not with --record or "
         "--dump (but with --record FILE.fseq, whose channels follow its outputs)"},
        {{"--record", "a.mp4", "--record", "b.mp4"}, "--record is given more than once"},
        {{"stray"}, "unknown option 'stray' (glowgrid --help lists them)"},
        {{"--x\ny"}, "unknown option '--x\\x0Ay' (glowgrid --help lists them)"},
        {{"--record", "a.mp4", "--seconds", "1\\\r"}, "--seconds needs a number of seconds above 0 and up to 86400, not '1\\x5C\\x0D'"},
        {{"--size", "200x200"}, "--size only goes with --record"},
        {{"--dump", "p.raw", "--size", "200x200"}, "--size only goes with --record"},
        {{"--seconds", "3"}, "--seconds only goes with --record or --dump"},
    };
    for (const refused_case& c : cases) {
        // What a refused line leaves in parsed is not checked; only the false result and the
        // reason are.
        options parsed;
        std::string why;
        EXPECT_FALSE(parse(c.args, parsed, why));
        EXPECT_EQ(why, c.why);
    }
}

} // namespace
