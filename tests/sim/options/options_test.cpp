// glowgrid's command line: what each accepted line means, the answers to --help and
// --version, and the one-line reasons for the rest.
#include "options/options.h"

#include "host_io/exit_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace glowgrid;

std::optional<command_line_answer> parse(const std::vector<const char*>& args, options& parsed) {
    return parse_options(static_cast<int>(args.size()), args.data(), parsed);
}

TEST(options, accepted_lines) {
    struct accepted_case {
        std::vector<const char*> args;
        run_mode mode;
        std::string record, dump;
        std::optional<int> ticks;
        int width, height;
    };
    const accepted_case cases[] = {
        {{}, run_mode::window, "", "", std::nullopt, 400, 400},
        {{"--terminal"}, run_mode::terminal, "", "", std::nullopt, 400, 400},
        {{"--headless"}, run_mode::headless, "", "", std::nullopt, 400, 400},
        {{"--headless", "--seconds", "60"}, run_mode::headless, "", "", 1429, 400, 400},
        {{"--seconds=1", "--dump", "p.raw"}, run_mode::dump, "", "p.raw", 24, 400, 400},
        {{"--record", "show.mp4"}, run_mode::record, "show.mp4", "", std::nullopt, 400, 400},
        {{"--record", "a.GIF", "--seconds", "2", "--size", "241x97"}, run_mode::record, "a.GIF", "", 48, 241, 97},
        {{"--seconds", "8.316", "--record", "frames"}, run_mode::record, "frames", "", 198, 400, 400},
        {{"--record", "v.webm", "--dump", "p.raw"}, run_mode::record, "v.webm", "p.raw", std::nullopt, 400, 400},
        {{"--dump", "p.raw", "--seconds", "0.01"}, run_mode::dump, "", "p.raw", 1, 400, 400},
        {{"--record", "board.FSEQ?tiles=3x3&compression=none"}, run_mode::record, "board.FSEQ", "", std::nullopt, 400, 400},
        {{"--record", "board.fseq", "--config", "board.toml"}, run_mode::record, "board.fseq", "", std::nullopt, 400, 400},
    };
    for (const accepted_case& c : cases) {
        options parsed;
        const auto answer = parse(c.args, parsed);
        ASSERT_FALSE(answer) << answer->text;
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.record_file, c.record);
        EXPECT_EQ(parsed.dump_file, c.dump);
        EXPECT_EQ(parsed.ticks, c.ticks);
        EXPECT_EQ(parsed.width, c.width);
        EXPECT_EQ(parsed.height, c.height);
    }
}

// --help and --version win over whatever is given with them, even a value that would be
// refused, so long as it comes after them.
TEST(options, help_and_version_are_answered_whatever_follows) {
    const std::vector<std::vector<const char*>> help = {
        {"--record", "x.mp4", "--help"}, {"-h"}, {"--help", "--seconds", "nan", "--frobnicate"}};
    for (const auto& args : help) {
        options parsed;
        const auto answer = parse(args, parsed);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 0);
        EXPECT_EQ(answer->text, usage_text());
    }
    for (const auto& args : std::vector<std::vector<const char*>>{{"--headless", "--version"}, {"--version", "--size"}}) {
        options parsed;
        const auto answer = parse(args, parsed);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 0);
        EXPECT_EQ(answer->text, "glowgrid " + std::string(version) + "\n");
    }
    // The figure --help gives for the opening is the built-in show's, known to the build.
    EXPECT_NE(usage_text().find("roster spelled, "), std::string::npos);
    EXPECT_EQ(usage_text().find("not measured"), std::string::npos);
}

TEST(options, refused_lines_say_why) {
    struct refused_case {
        std::vector<const char*> args;
        const char* why;
    };
    const refused_case cases[] = {
        {{"--fast"}, "The following argument was not expected: --fast"},
        {{"--record"}, "--record: 1 required FILE missing"},
        {{"--record", ""}, "--record: needs a file name"},
        {{"--record", "a.avi"},
         "--record: cannot record to '.avi' files: use .mp4, .webm, .gif, .fseq (a sequence for LED players) or a folder "
         "name without an extension"},
        {{"--record", "a.fseq?send=changes"},
         "--record a.fseq: parameter send is not a sequence file's; allowed: first, runs, zigzag, rotate, mirror, tiles, "
         "tile-first, tile-runs, tile-zigzag, map, channels, colour, order, gamma, brightness, current-limit, "
         "channel-ma, compression"},
        {{"--record", "a.fseq?gamma=9"}, "--record a.fseq: parameter gamma is '9'; allowed: a number from 1.0 (linear) to 4.0"},
        {{"--record", "a.fseq", "--size", "64x64"}, "--size is for pictures; a sequence file holds the outputs' channels"},
        {{"--record", "a.mp4", "--size", "401x400"}, "a video recording needs an even width and height, not 401x400"},
        {{"--record", "a.mp4", "--seconds", "0"}, "--seconds: needs a number of seconds above 0 and up to 86400, not '0'"},
        {{"--record", "a.mp4", "--seconds", "ten"}, "--seconds: needs a number of seconds above 0 and up to 86400, not 'ten'"},
        {{"--record", "a.mp4", "--seconds", "1e9"}, "--seconds: needs a number of seconds above 0 and up to 86400, not '1e9'"},
        {{"--record", "a.mp4", "--size", "400"}, "--size: needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '400'"},
        {{"--record", "a.mp4", "--size", "8x8"}, "--size: needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '8x8'"},
        {{"--record", "a.mp4", "--size", "-4x400"}, "--size: needs WIDTHxHEIGHT, each 16 to 4096 pixels, not '-4x400'"},
        {{"--terminal", "--record", "a.mp4"}, "--terminal excludes --record"},
        {{"--headless", "--dump", "p.raw"}, "--headless excludes --dump"},
        {{"--headless", "--terminal"}, "--terminal excludes --headless"},
        {{"--serve", "8080", "--dump", "p.raw"}, "--dump excludes --serve"},
        {{"--dump"}, "--dump: 1 required FILE missing"},
        {{"--config", ""}, "--config: needs a file name"},
        {{"--check"}, "--check checks a config file or a content file: give it with --config FILE or --show FILE"},
        {{"--config", "board.toml", "--dump", "p.raw"},
         "--config is for play in real time: it goes with the window, --terminal or --headless, not with --record or "
         "--dump (but with --record FILE.fseq, whose channels follow its outputs)"},
        {{"--record", "a.mp4", "--record", "b.mp4"}, "--record: At Most 1 required but received 2"},
        {{"stray"}, "The following argument was not expected: stray"},
        // What was typed is echoed with its control characters and backslashes escaped.
        {{"--x\ny"}, "The following argument was not expected: --x\\x0Ay"},
        {{"--record", "a.mp4", "--seconds", "1\\\r"},
         "--seconds: needs a number of seconds above 0 and up to 86400, not '1\\x5C\\x0D'"},
        {{"--size", "200x200"}, "--size requires --record"},
        {{"--dump", "p.raw", "--size", "200x200"}, "--size requires --record"},
        {{"--seconds", "3"}, "--seconds goes with --record, --dump or --headless"},
        {{"--terminal", "--seconds", "3"}, "--seconds goes with --record, --dump or --headless"},
    };
    for (const refused_case& c : cases) {
        options parsed;
        const auto answer = parse(c.args, parsed);
        ASSERT_TRUE(answer) << c.why;
        EXPECT_EQ(answer->status, bad_options);
        EXPECT_EQ(answer->text, c.why);
    }
}

} // namespace
