// What a start opens, checked before it serves or plays: here the outputs' map files,
// named where they are given. (The listen address is checked where sockets may be
// opened: tests/sim/web and the headless program's test.)
#include "service/config_check.h"

#include "sim/run_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace glowgrid;

TEST(config_check, map_files_are_read_and_checked_where_they_are_named) {
    const test_support::run_folder folder;
    const std::string file = folder.file("board.toml");
    std::string map;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 24; ++column) map += std::to_string(row * 24 + column) + " ";
        map += "\n";
    }
    std::ofstream(folder.file("good.map")) << map;
    std::ofstream(folder.file("short.map")) << "0 1 2\n";
    output_settings command_line_map;
    std::string why;
    ASSERT_TRUE(parse_output_url("ddp://127.0.0.1?map=" + folder.file("missing.map"), command_line_map, why)) << why;
    struct case_t {
        std::string text;
        std::vector<output_settings> command_line;
        std::string why; // empty: passes
    };
    const std::string output = "[[output]]\nurl = \"ddp://127.0.0.1\"\n";
    const case_t cases[] = {
        {output + "map = \"good.map\"\n", {}, ""},
        {output + "map = \"missing.map\"\n", {},
         file + ":3:7: parameter map: cannot read '" + folder.file("missing.map") + "'"},
        {output + "channels = 1\nmap = \"short.map\"\n", {},
         file + ":4:7: parameter map: " + folder.file("short.map") + ": map line 1: 3 numbers; allowed: 24 per line"},
        {"[[output]]\nurl = \"ddp://127.0.0.1?map=missing.map\"\n", {},
         file + ":2:7: parameter map: cannot read '" + folder.file("missing.map") + "'"},
        // The command line's outputs replace the file's, so theirs are the maps read.
        {output + "map = \"missing.map\"\n", {command_line_map},
         "--output: parameter map: cannot read '" + folder.file("missing.map") + "'"},
    };
    for (const case_t& c : cases) {
        service_config config;
        ASSERT_TRUE(parse_config(c.text, file, config, why)) << why;
        std::string note;
        why.clear();
        EXPECT_EQ(check_config({file, &config, &c.command_line, std::nullopt}, why, note), c.why.empty()) << c.text;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(note, "");
    }
}

// The browser view a start serves: --serve's address wins, the file's token holds.
TEST(config_check, the_command_lines_serve_wins_and_the_files_token_holds_for_either) {
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config("[web]\nserve = \"0.0.0.0:8080\"\ntoken = \"from-the-file-1234\"\n", "f.toml", config, why))
        << why;
    const web_settings command_line{"127.0.0.1", 9000, "", {}};
    EXPECT_FALSE(served_web(std::nullopt, service_config{}));
    EXPECT_EQ(served_web(command_line, service_config{})->port, 9000);
    const auto from_file = served_web(std::nullopt, config);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->address, "0.0.0.0");
    EXPECT_EQ(from_file->port, 8080);
    EXPECT_EQ(from_file->token, "from-the-file-1234");
    const auto both = served_web(command_line, config);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->address, "127.0.0.1");
    EXPECT_EQ(both->port, 9000);
    EXPECT_EQ(both->token, "from-the-file-1234");
}

} // namespace
