// glowgrid --headless as a service runs it: no display at all, the show playing in real
// time, no window or OpenGL library ever mapped, and a clean end on SIGTERM or SIGINT.
#include "run_folder.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::read_file;
using test_support::run_folder;

// Waits until `wanted` holds, or the time runs out.
bool eventually(const std::function<bool()>& wanted, std::chrono::seconds patience = 30s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!wanted()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(glowgrid_headless, plays_without_a_display_maps_no_window_or_gl_library_and_ends_with_0) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
        run_folder folder;
        const std::string log = folder.file("calls.log");
        test_support::spawn_options options;
        options.working_directory = folder.path();
        options.environment = {{"DISPLAY", std::nullopt},          {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_VIDEODRIVER", std::nullopt},  {"PATTERN_SHOW_LOG", log},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
        options.stderr_file = folder.file("stderr.txt");
        options.stdout_file = folder.file("stdout.txt");
        test_support::child glowgrid = test_support::spawn({folder.file("glowgrid"), "--headless"}, options);

        // It plays in real time: steps keep coming, each followed by a render.
        auto steps = [&] {
            const std::string calls = read_file(log);
            return std::count(calls.begin(), calls.end(), 'S');
        };
        ASSERT_TRUE(eventually([&] { return steps() >= 10; })) << read_file(folder.file("stderr.txt"));

        const std::string maps = read_file("/proc/" + std::to_string(glowgrid.pid) + "/maps");
        ASSERT_FALSE(maps.empty());
        for (const char* library : {"libSDL2", "libGL", "libEGL", "libepoxy", "libglowgrid_gl", "libGLX"})
            EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
        EXPECT_NE(maps.find("libshowcore.so"), std::string::npos);

        kill(glowgrid.pid, signal_number);
        EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
        EXPECT_EQ(read_file(folder.file("stderr.txt")), "");
        EXPECT_EQ(read_file(folder.file("stdout.txt")), "");
        const std::string calls = read_file(log);
        EXPECT_EQ(calls.substr(0, 4), "MIRS");
        EXPECT_EQ(calls.back(), 'D') << "the show was not shut down";
    }
}

} // namespace
