// glowgrid as a person runs it: in a real X server (a private Xvfb), from a run folder
// holding the program, a show library and flare2.jpg. The show library is the stand-in
// pattern_show, which marks the corners with falling levels and logs every call.
#include "host/png_file.h"
#include "run_folder.h"
#include "support/child_process.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::run_folder;
using test_support::spawn_options;

// The environment glowgrid sees: the given display (or none) and the call log. In
// sanitizer builds its leak check is off: SDL unloads the window system's GL driver at
// exit, and what the driver keeps for the whole run then shows as leaks of an unknown
// module. Our own code's leaks are checked by the tests that draw in-process.
test_support::environment_changes glowgrid_environment(const std::string& display, const std::string& log) {
    return {
        {"DISPLAY", display.empty() ? std::nullopt : std::optional(display)},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"PATTERN_SHOW_LOG", log},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
}

class glowgrid_window : public ::testing::Test {
protected:
    test_support::virtual_display display;
    run_folder folder;

    test_support::run_result xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        spawn_options options;
        options.environment = {{"DISPLAY", display.name()}};
        return test_support::run(argv, options, 20s);
    }

    // Starts glowgrid in the folder on the virtual display, logging its calls into the
    // show to `log`, and waits for its window; returns the window's id.
    std::string start_glowgrid(const std::string& log, test_support::child& glowgrid) {
        spawn_options options;
        options.working_directory = folder.path();
        options.environment = glowgrid_environment(display.name(), log);
        options.stderr_file = folder.file("stderr.txt");
        glowgrid = test_support::spawn({folder.file("glowgrid")}, options);
        const auto found = xdotool({"search", "--sync", "--name", "^glowgrid$"});
        EXPECT_EQ(found.status, 0) << read_file(folder.file("stderr.txt"));
        return found.out.substr(0, found.out.find('\n'));
    }

    // The 400 × 400 pixels at the window's place on the screen, as RGB.
    glowgrid::rgb_image screenshot() {
        spawn_options options;
        options.environment = {{"DISPLAY", display.name()}};
        const auto grab = test_support::run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                                             "-video_size", "400x400", "-i", display.name() + "+337,209",
                                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                            options, 30s);
        glowgrid::rgb_image image;
        image.width = 400;
        image.height = 400;
        image.pixels.assign(grab.out.begin(), grab.out.end());
        image.pixels.resize(400 * 400 * 3);
        return image;
    }

    // Takes screenshots until `wanted` holds for one (true) or the time runs out (false);
    // the last one is kept as pictures/<name>.png.
    bool screen_shows(const std::string& name, const std::function<bool(const glowgrid::rgb_image&)>& wanted,
                      std::chrono::seconds patience = 20s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        glowgrid::rgb_image image;
        bool seen = false;
        do {
            image = screenshot();
            seen = wanted(image);
        } while (!seen && std::chrono::steady_clock::now() < until);
        std::string why;
        glowgrid::write_png((std::string(SIM_PICTURES) + "/window_" + name + ".png").c_str(), image, why);
        return seen;
    }
};

// The brightest red and blue in one quarter of the picture (0 top left, 1 top right,
// 2 bottom left, 3 bottom right).
struct quarter_peak {
    int red = 0;
    int blue = 0;
};
quarter_peak peak_in(const glowgrid::rgb_image& image, int quarter) {
    quarter_peak peak;
    const int x0 = quarter % 2 * 200;
    const int y0 = quarter / 2 * 200;
    for (int y = y0; y < y0 + 200; ++y) {
        for (int x = x0; x < x0 + 200; ++x) {
            peak.red = std::max<int>(peak.red, image.at(x, y)[0]);
            peak.blue = std::max<int>(peak.blue, image.at(x, y)[2]);
        }
    }
    return peak;
}

// The corners' levels 63, 47, 32, 16 show as 252, 204, 159, 112 against dark LEDs at 64,
// in red, or in blue when `blue` is set.
bool corners_in_order(const glowgrid::rgb_image& image, bool blue) {
    const int expected[] = {252, 204, 159, 112};
    for (int q = 0; q < 4; ++q) {
        const quarter_peak p = peak_in(image, q);
        const int own = blue ? p.blue : p.red;
        const int other = blue ? p.red : p.blue;
        // The top-left LED glows and saturates; the others are flat bodies.
        if (q == 0 ? own < 250 : std::abs(own - expected[q]) > 2) return false;
        if (other > 2) return false;
    }
    return true;
}

// Pixels that are neither black nor one of the flat LED levels: only glow makes them.
int glow_pixels(const glowgrid::rgb_image& image) {
    const int levels[] = {0, 64, 112, 159, 204, 252};
    int count = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const int v = std::max(image.pixels[i], image.pixels[i + 2]);
        if (std::none_of(std::begin(levels), std::end(levels), [&](int l) { return std::abs(v - l) <= 1; })) ++count;
    }
    return count;
}

// Waits until the call log reads `wanted`; false when the time runs out first.
bool log_becomes(const std::string& log, const std::string& wanted, std::chrono::seconds patience = 20s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (read_file(log) != wanted) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Waits until the call log has not changed for a second, some 24 ticks (a paused show;
// a running one steps within a tick, or within a few on a loaded machine); false when it
// keeps changing until the time runs out.
bool log_holds_still(const std::string& log, std::chrono::seconds patience = 20s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    std::string last = read_file(log);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        const std::string now = read_file(log);
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > 1s) {
            return true;
        }
    }
    return false;
}

// The longest run of steps between two renders in the call log.
std::size_t longest_step_run(const std::string& log) {
    std::size_t longest = 0, run = 0;
    for (char c : log) {
        run = c == 'S' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(glowgrid_window, shows_the_board_answers_the_keys_and_quits_with_status_0) {
    const std::string log = folder.file("calls.log");
    test_support::child glowgrid;
    const std::string window = start_glowgrid(log, glowgrid);
    ASSERT_FALSE(window.empty());

    const auto geometry = xdotool({"getwindowgeometry", "--shell", window});
    EXPECT_NE(geometry.out.find("X=337\nY=209\nWIDTH=400\nHEIGHT=400"), std::string::npos) << geometry.out;

    // Red, the top-left corner brightest and glowing, the bottom-right dimmest.
    EXPECT_TRUE(screen_shows("red", [](const auto& image) { return corners_in_order(image, false); }));
    EXPECT_GT(glow_pixels(screenshot()), 30);

    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    xdotool({"key", "c"});
    EXPECT_TRUE(screen_shows("blue", [](const auto& image) { return corners_in_order(image, true); }));
    xdotool({"key", "shift+c"});
    EXPECT_TRUE(screen_shows("red_again", [](const auto& image) { return corners_in_order(image, false); }));
    xdotool({"key", "Caps_Lock", "c", "Caps_Lock"});
    EXPECT_TRUE(screen_shows("blue_caps_lock", [](const auto& image) { return corners_in_order(image, true); }));

    xdotool({"key", "f"});
    EXPECT_TRUE(screen_shows("no_glow", [](const auto& image) { return glow_pixels(image) == 0; }));
    xdotool({"key", "F"});
    EXPECT_TRUE(screen_shows("glow_again", [](const auto& image) { return glow_pixels(image) > 30; }));

    // S: the next stepping takes a second's 24 ticks (or more) before its one render. A
    // busy machine may stall the window for as long, so S is pressed only after a second
    // in which no stepping took that many: a run of 24 after it is then the skip's.
    std::size_t before_skip = read_file(log).size();
    bool steady = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 60s;
         !steady && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(1s);
        const std::string calls_so_far = read_file(log);
        steady = longest_step_run(calls_so_far.substr(before_skip)) < 24 &&
                 calls_so_far.find('S', before_skip) != std::string::npos;
        before_skip = calls_so_far.size();
    }
    ASSERT_TRUE(steady) << "the window never stepped steadily for a second";
    xdotool({"key", "s"});
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (longest_step_run(read_file(log).substr(before_skip)) < 24 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_GE(longest_step_run(read_file(log).substr(before_skip)), 24u);

    xdotool({"key", "Escape"});
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    EXPECT_EQ(read_file(folder.file("stderr.txt")), "");

    // Start-up asks for the panel, initialises and renders once before any step; the
    // loop renders after every stepping; main_destroy comes last.
    const std::string calls = read_file(log);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.substr(0, 4), "MIRS");
    EXPECT_EQ(calls.back(), 'D');
    EXPECT_EQ(calls[calls.size() - 2], 'R');
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'I'), 1);
}

TEST_F(glowgrid_window, p_pauses_the_show_while_the_camera_turns_and_n_steps_one_tick) {
    const std::string log = folder.file("calls.log");
    test_support::child glowgrid;
    const std::string window = start_glowgrid(log, glowgrid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(screen_shows("before_pause", [](const auto& image) { return corners_in_order(image, false); }));
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);

    // Paused: the call log stops growing (it holds still across several ticks).
    xdotool({"key", "p"});
    ASSERT_TRUE(log_holds_still(log)) << "the show did not pause";
    const std::string paused = read_file(log);
    // The camera keeps turning: a later picture differs, and still nothing was called.
    const glowgrid::rgb_image first = screenshot();
    EXPECT_TRUE(screen_shows("paused_camera_turns", [&](const auto& image) { return image.pixels != first.pixels; }))
        << "the camera stood still";
    EXPECT_EQ(read_file(log), paused) << "the show was stepped or rendered while paused";

    // N, with or without Shift: one step and one render each, then nothing more.
    xdotool({"key", "n"});
    EXPECT_TRUE(log_becomes(log, paused + "SR"));
    xdotool({"key", "shift+n"});
    EXPECT_TRUE(log_becomes(log, paused + "SRSR"));
    EXPECT_TRUE(log_holds_still(log));
    EXPECT_EQ(read_file(log), paused + "SRSR");

    xdotool({"key", "p"});
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (read_file(log).size() < paused.size() + 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_GE(read_file(log).size(), paused.size() + 20) << "the show did not resume";
    // N while the show runs does nothing of its own; Escape still quits.
    xdotool({"key", "n", "Escape"});
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
}

TEST_F(glowgrid_window, start_up_failures_end_with_status_5_and_one_line) {
    struct failure_case {
        const char* name;
        std::function<void(const run_folder&)> damage;
        bool with_display;
        std::string says;        // how the one line begins; {folder} stands for the run folder
        std::string calls = ""; // what the library was asked before the host gave up
    };
    const failure_case cases[] = {
        {"no show library", [](const run_folder& f) { fs::remove(f.file("libshowcore.so")); }, true,
         "glowgrid: cannot load {folder}/libshowcore.so: {folder}/libshowcore.so: cannot open shared object file"},
        {"an entry point missing",
         [](const run_folder& f) {
             fs::copy_file(PATTERN_SHOW_INCOMPLETE_PATH, f.file("libshowcore.so"), fs::copy_options::overwrite_existing);
         },
         true, "glowgrid: {folder}/libshowcore.so has no entry point main_step"},
        {"a null panel address",
         [](const run_folder& f) {
             fs::copy_file(PATTERN_SHOW_NULL_PANEL_PATH, f.file("libshowcore.so"), fs::copy_options::overwrite_existing);
         },
         true, "glowgrid: {folder}/libshowcore.so: matrixaddr gives a null panel address", "M"},
        {"the show library cut short",
         [](const run_folder& f) {
             fs::copy_file(SHOWCORE_PATH, f.file("libshowcore.so"), fs::copy_options::overwrite_existing);
             fs::resize_file(f.file("libshowcore.so"), 20000);
         },
         true,
         "glowgrid: cannot load {folder}/libshowcore.so: the file is cut short: it has 20000 bytes, its loaded "
         "segments need "},
        {"a folder for the glow texture",
         [](const run_folder& f) {
             fs::remove(f.file("flare2.jpg"));
             fs::create_directory(f.file("flare2.jpg"));
         },
         true, "glowgrid: cannot open flare2.jpg: Is a directory"},
        {"no board module", [](const run_folder& f) { fs::remove(f.file("libglowgrid_gl.so")); }, true,
         "glowgrid: cannot load {folder}/libglowgrid_gl.so: {folder}/libglowgrid_gl.so: cannot open shared object file"},
        {"no glow texture", [](const run_folder& f) { fs::remove(f.file("flare2.jpg")); }, true,
         "glowgrid: cannot open flare2.jpg: No such file or directory"},
        {"a damaged glow texture", [](const run_folder& f) { std::ofstream(f.file("flare2.jpg")) << "not a jpeg"; },
         true, "glowgrid: cannot decode flare2.jpg: "},
        // Standard output is a file here, so there is no terminal to fall back to.
        {"no display", [](const run_folder&) {}, false,
         "glowgrid: no display to open a window on; record the show instead with glowgrid --record show.mp4"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_folder broken;
        c.damage(broken);
        spawn_options options;
        options.working_directory = broken.path();
        options.environment = glowgrid_environment(c.with_display ? display.name() : "", broken.file("calls.log"));
        options.stderr_file = broken.file("stderr.txt");
        options.stdout_file = broken.file("stdout.txt");
        test_support::child glowgrid = test_support::spawn({broken.file("glowgrid")}, options);
        EXPECT_EQ(test_support::wait_for(glowgrid, 60s), 5);
        const std::string said = read_file(broken.file("stderr.txt"));
        std::string says = c.says;
        for (auto at = says.find("{folder}"); at != std::string::npos; at = says.find("{folder}"))
            says.replace(at, 8, broken.path().string());
        EXPECT_EQ(said.rfind(says, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // A library that cannot be trusted is not started: at most matrixaddr was asked.
        EXPECT_EQ(read_file(broken.file("calls.log")), c.calls);
    }
}

} // namespace
