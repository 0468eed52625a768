#include "service/live_config.h"

#include "run_folder.h"

#include <gtest/gtest.h>

#include <chrono>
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
    ASSERT_TRUE(start_live_config("", config, {}, outputs, why)) << why;
    std::array<std::uint8_t, 576> panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>(i % 64);
    live_front().consume(frame{panel, 1, true, false, {}});
    const std::string first = wait_for_bytes(raw, 576);
    ASSERT_EQ(first.size(), 576u);
    for (std::size_t i = 0; i < panel.size(); ++i) EXPECT_EQ(static_cast<int>(first[i]), panel[i] / 2) << i;
    stop_live_config(outputs);
}

} // namespace
