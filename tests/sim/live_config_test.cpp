#include "service/live_config.h"

#include "run_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace glowgrid;
using namespace std::chrono_literals;

// The bytes of `file` once it holds at least `size` of them, polled under a deadline.
std::string wait_for_bytes(const std::string& file, std::size_t size) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::string bytes = test_support::read_file(file);
    while (bytes.size() < size && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        bytes = test_support::read_file(file);
    }
    return bytes;
}

// The schedule scales every level the outputs get: here half, around the clock. (The dark
// frame at the stop and the reloads are seen by the installed program's test.)
TEST(live_config, the_outputs_get_the_scheduled_brightness) {
    const test_support::run_folder folder;
    const std::string raw = folder.file("frames.raw");
    service_config config;
    std::string why;
    ASSERT_TRUE(parse_config("[[output]]\nurl = \"raw:" + raw +
                                 "\"\n[[schedule]]\nfrom = \"00:00\"\nuntil = \"12:00\"\nbrightness = 50\n"
                                 "[[schedule]]\nfrom = \"12:00\"\nuntil = \"00:00\"\nbrightness = 50\n",
                             folder.file("board.toml"), config, why))
        << why;
    output_set outputs;
    ASSERT_TRUE(start_live_config("", config, {}, "", outputs, why)) << why;
    std::array<std::uint8_t, 576> panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>(i % 64);
    live_front().consume(frame{panel, 1, true, false, {}});
    const std::string first = wait_for_bytes(raw, 576);
    ASSERT_EQ(first.size(), 576u);
    for (std::size_t i = 0; i < panel.size(); ++i) EXPECT_EQ(static_cast<int>(first[i]), panel[i] / 2) << i;
    stop_live_config(outputs);
}

// A reload applies the outputs and says when [web] changed, which it cannot apply: the
// server keeps its address and token until the next start.
TEST(live_config, a_reload_takes_the_outputs_and_says_that_web_waits_for_the_next_start) {
    const test_support::run_folder folder;
    const std::string file = folder.file("board.toml");
    const auto write = [&](const std::string& text) {
        std::ofstream(file, std::ios::trunc) << text;
    };
    const std::string output = "[[output]]\nurl = \"raw:" + folder.file("frames.raw") + "\"\n";
    write(output);
    service_config config;
    std::string why;
    ASSERT_TRUE(read_config(file, config, why)) << why;
    output_set outputs;
    ASSERT_TRUE(start_live_config(file, config, {}, "", outputs, why)) << why;
    struct reload_case {
        std::string text;
        std::string said;
    };
    const reload_case cases[] = {
        {output + "[[output]]\nurl = \"raw:" + folder.file("more.raw") + "\"\n",
         "glowgrid: reloaded " + file + ": 2 outputs, 0 scheduled periods\n"},
        {output + "[web]\ntoken = \"changed\"\n",
         "glowgrid: reloaded " + file + ": 1 output, 0 scheduled periods; [web] takes effect at the next start\n"},
        {output + "[web]\ntoken = \"changed\"\n", "glowgrid: reloaded " + file + ": 1 output, 0 scheduled periods\n"},
    };
    for (const reload_case& c : cases) {
        write(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(reload_live_config(why)) << why;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    }
    EXPECT_EQ(outputs.status().size(), 1u);
    stop_live_config(outputs);
}

} // namespace
