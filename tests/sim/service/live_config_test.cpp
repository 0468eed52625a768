#include "service/live_config.h"

#include "host_io/log_line.h"
#include "sim/run_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace glowgrid;
using namespace std::chrono_literals;

// The schedule's line ends with the machine's clock, which a test cannot know: taken out.
std::string without_clock(std::string said) {
    const auto clock = said.find(" (this machine's time is ");
    if (clock != std::string::npos) said.erase(clock, said.find(')', clock) + 1 - clock);
    return said;
}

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
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start_live_config("", config, {}, "", outputs, why)) << why;
    log_flush();
    EXPECT_EQ(without_clock(::testing::internal::GetCapturedStderr()),
              "glowgrid: schedule: the outputs are at 50 % around the clock\n");
    std::array<std::uint8_t, 576> panel{};
    for (std::size_t i = 0; i < panel.size(); ++i) panel[i] = static_cast<std::uint8_t>(i % 64);
    live_front().consume(frame{panel, 1, true, false, {}});
    const std::string first = wait_for_bytes(raw, 576);
    ASSERT_EQ(first.size(), 576u);
    for (std::size_t i = 0; i < panel.size(); ++i) EXPECT_EQ(static_cast<int>(first[i]), panel[i] / 2) << i;
    // The status page sees the same: a schedule, at 50 %, from one of the two periods.
    const schedule_status now = live_schedule();
    EXPECT_TRUE(now.configured);
    EXPECT_EQ(now.brightness, 50);
    ASSERT_TRUE(now.period);
    EXPECT_EQ(now.period->brightness, 50);
    EXPECT_TRUE((now.period->from == 0 && now.period->until == 12 * 60) ||
                (now.period->from == 12 * 60 && now.period->until == 0));
    stop_live_config(outputs);
}

// A reload applies the outputs and the schedule and says when [web] changed, which it
// cannot apply: the server keeps its address and token until the next start. A [web]
// that the next start would refuse, or a map that cannot be read, is refused now, in
// one line, and the running settings stay.
TEST(live_config, a_reload_is_checked_as_a_start_and_says_what_it_took) {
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
        bool taken;
        std::string said;
    };
    const std::string reloaded = "glowgrid: reloaded " + file + ": ";
    const std::string refused = "glowgrid: reload refused, the running settings stay: " + file + ":";
    const reload_case cases[] = {
        {output + "[[output]]\nurl = \"raw:" + folder.file("more.raw") + "\"\n", true,
         reloaded + "2 outputs, 0 scheduled periods\n"},
        {output + "[web]\ntoken = \"changed-sixteen-chars\"\n", true,
         reloaded + "1 output, 0 scheduled periods; [web] takes effect at the next start\n"},
        {output + "[web]\ntoken = \"changed-sixteen-chars\"\n", true, reloaded + "1 output, 0 scheduled periods\n"},
        {output + "[web]\ntoken = \"short\"\n", false,
         refused + "4:9: web token must be 16 to 256 characters of letters, digits and -._~+/=\n"},
        {output + "[web]\nserve = \"board.local:8080\"\n", false, refused + "4:9: serve: \"board.local\" is not an IP address\n"},
        {"[[output]]\nurl = \"ddp://127.0.0.1\"\nmap = \"no-such-map.txt\"\n", false,
         refused + "3:7: parameter map: cannot read '" + folder.file("no-such-map.txt") + "'\n"},
        {output + "[web]\ntoken = \"changed-sixteen-chars\"\n[[schedule]]\nfrom = \"22:00\"\nuntil = \"07:00\"\n"
                  "brightness = 0\n[[schedule]]\nfrom = \"18:00\"\nuntil = \"23:00\"\nbrightness = 30\n",
         true,
         reloaded + "1 output, 2 scheduled periods\nglowgrid: schedule: the outputs are blank 22:00-07:00 and at 30 % "
                    "18:00-22:00, at 100 % otherwise\n"},
    };
    for (const reload_case& c : cases) {
        write(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(reload_live_config(why), c.taken) << why;
        log_flush();
        EXPECT_EQ(without_clock(::testing::internal::GetCapturedStderr()), c.said);
    }
    EXPECT_EQ(outputs.status().size(), 1u);
    EXPECT_TRUE(live_schedule().configured);
    stop_live_config(outputs);
}

} // namespace
