// glowgrid as a person runs it: in a real X server (a private Xvfb), from a run folder
// holding the program, a show library and flare2.jpg. The show library is the stand-in
// pattern_show, which marks the corners with falling levels and logs every call.
#include "host_io/png_file.h"
#include "run_folder.h"
#include "support/child_process.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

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

// A part of the screen, in pixels from its top left.
struct screen_area {
    int x, y, width, height;
};
// Where the window opens.
constexpr screen_area window_area{337, 209, 400, 400};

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

    // The pixels of `area` (the window where it opens unless told), as RGB.
    glowgrid::rgb_image screenshot(screen_area area = window_area) {
        spawn_options options;
        options.environment = {{"DISPLAY", display.name()}};
        const std::string size = std::to_string(area.width) + "x" + std::to_string(area.height);
        const std::string place = "+" + std::to_string(area.x) + "," + std::to_string(area.y);
        const auto grab = test_support::run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                                             "-video_size", size, "-i", display.name() + place,
                                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                            options, 30s);
        glowgrid::rgb_image image;
        image.width = area.width;
        image.height = area.height;
        image.pixels.assign(grab.out.begin(), grab.out.end());
        image.pixels.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 3);
        return image;
    }

    // Takes screenshots of `area` until `wanted` holds for one (true) or the time runs out
    // (false); the last one is kept as pictures/<name>.png.
    bool screen_shows(const std::string& name, const std::function<bool(const glowgrid::rgb_image&)>& wanted,
                      std::chrono::seconds patience = 20s, screen_area area = window_area) {
        const auto until = std::chrono::steady_clock::now() + patience;
        glowgrid::rgb_image image;
        bool seen = false;
        do {
            image = screenshot(area);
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

// The box around the board in a picture: every pixel that is not black (dark LEDs show at
// 64, glow around the top-left corner). Right and bottom are one past the last pixel.
struct picture_box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
picture_box board_box(const glowgrid::rgb_image& image) {
    picture_box box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (std::max({p[0], p[1], p[2]}) < 30) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

// The board fits the picture: as tall as its shorter side allows (the square window shows
// it at about nine tenths), whole, and about in the middle across.
bool board_fits(const glowgrid::rgb_image& image) {
    const picture_box box = board_box(image);
    const int shorter = std::min(image.width, image.height);
    const int middle = (box.left + box.right) / 2;
    return std::max(box.width(), box.height()) > shorter * 8 / 10 && box.left > 0 && box.top > 0 &&
           box.right < image.width && box.bottom < image.height && std::abs(middle - image.width / 2) < image.width / 8;
}

// Without the glow, the length on the screen of the board's left (or right) side: from
// the middle of its top corner's LED to its bottom one's, found by their levels (63 over
// 32 on the left, 47 over 16 on the right). The nearer side shows longer.
double side_length(const glowgrid::rgb_image& image, bool left) {
    const int top_shade = left ? 252 : 204;
    const int bottom_shade = left ? 159 : 112;
    double x[2] = {}, y[2] = {};
    int count[2] = {};
    for (int py = 0; py < image.height; ++py) {
        for (int px = 0; px < image.width; ++px) {
            const int red = image.at(px, py)[0];
            for (int corner = 0; corner < 2; ++corner) {
                if (std::abs(red - (corner == 0 ? top_shade : bottom_shade)) > 1) continue;
                x[corner] += px;
                y[corner] += py;
                ++count[corner];
            }
        }
    }
    if (count[0] == 0 || count[1] == 0) return 0;
    return std::hypot(x[0] / count[0] - x[1] / count[1], y[0] / count[0] - y[1] / count[1]);
}

TEST_F(glowgrid_window, resized_or_full_screen_the_board_fits_the_window) {
    test_support::child glowgrid;
    const std::string window = start_glowgrid(folder.file("calls.log"), glowgrid);
    ASSERT_FALSE(window.empty());
    // The window may be resized: its size hints set a least size and no largest.
    spawn_options with_display;
    with_display.environment = {{"DISPLAY", display.name()}};
    const std::string hints = test_support::run({"xprop", "-id", window, "WM_NORMAL_HINTS"}, with_display, 20s).out;
    EXPECT_NE(hints.find("minimum size: 120 by 120"), std::string::npos) << hints;
    EXPECT_EQ(hints.find("maximum size"), std::string::npos) << hints;
    ASSERT_TRUE(screen_shows("square", board_fits));

    auto geometry_becomes = [&](const std::string& wanted) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        std::string geometry;
        while (std::chrono::steady_clock::now() < until) {
            geometry = xdotool({"getwindowgeometry", "--shell", window}).out;
            if (geometry.find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the window is not " << wanted << ":\n" << geometry;
        return false;
    };
    xdotool({"windowmove", window, "0", "0"});
    xdotool({"windowsize", window, "900", "700"});
    ASSERT_TRUE(geometry_becomes("X=0\nY=0\nWIDTH=900\nHEIGHT=700"));
    EXPECT_TRUE(screen_shows("900x700", board_fits, 20s, {0, 0, 900, 700}));
    xdotool({"windowsize", window, "300", "700"});
    ASSERT_TRUE(geometry_becomes("WIDTH=300\nHEIGHT=700"));
    EXPECT_TRUE(screen_shows("300x700", board_fits, 20s, {0, 0, 300, 700}));
    xdotool({"windowsize", window, "900", "700"});
    ASSERT_TRUE(geometry_becomes("WIDTH=900\nHEIGHT=700"));

    // F11: the whole screen (this X server has no window manager, so the window covers
    // it itself), and back to where it was.
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    xdotool({"key", "F11"});
    ASSERT_TRUE(geometry_becomes("X=0\nY=0\nWIDTH=1024\nHEIGHT=768"));
    EXPECT_TRUE(screen_shows("full_screen", board_fits, 20s, {0, 0, 1024, 768}));
    xdotool({"key", "F11"});
    EXPECT_TRUE(geometry_becomes("X=0\nY=0\nWIDTH=900\nHEIGHT=700"));
    xdotool({"key", "Escape"});
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    EXPECT_EQ(read_file(folder.file("stderr.txt")), "");
}

TEST_F(glowgrid_window, a_drag_turns_the_camera_and_holds_it_the_wheel_zooms_and_o_goes_back_to_the_orbit) {
    test_support::child glowgrid;
    const std::string window = start_glowgrid(folder.file("calls.log"), glowgrid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(screen_shows("orbit", [](const auto& image) { return corners_in_order(image, false); }));
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    // The pattern stands still, so a picture changes only with the camera.
    auto holds_still = [&](const std::string& name) {
        glowgrid::rgb_image last = screenshot();
        return screen_shows(name, [&](const auto& image) { return std::exchange(last, image).pixels == image.pixels; });
    };
    auto turns = [&](const std::string& name) {
        glowgrid::rgb_image last = screenshot();
        return screen_shows(name, [&](const auto& image) { return std::exchange(last, image).pixels != image.pixels; });
    };
    auto drag = [&](int dx) {
        xdotool({"mousemove", "537", "409", "mousedown", "1"});
        for (int i = 0; i < 10; ++i) xdotool({"mousemove_relative", "--", std::to_string(dx / 10), "0"});
        xdotool({"mouseup", "1"});
    };

    // The wheel towards the person goes farther: the board shows smaller, and circles on.
    const int before_zoom = board_box(screenshot()).height();
    for (int i = 0; i < 5; ++i) xdotool({"click", "5"});
    EXPECT_TRUE(screen_shows("farther", [&](const auto& image) { return board_box(image).height() < before_zoom * 7 / 10; }));
    EXPECT_TRUE(turns("farther_turning"));

    // Dragged to the right, the board turns with the pointer and stays so: its left side
    // comes near and shows longer than its right by over a quarter (the orbit alone tilts
    // it by some 17°, for a side an eighth longer than the other at this distance).
    xdotool({"key", "f"});
    drag(200);
    EXPECT_TRUE(holds_still("dragged_right"));
    glowgrid::rgb_image held = screenshot();
    EXPECT_GT(side_length(held, true), side_length(held, false) * 1.25);
    drag(-400);
    EXPECT_TRUE(holds_still("dragged_left"));
    held = screenshot();
    EXPECT_GT(side_length(held, false), side_length(held, true) * 1.25);

    // O: circling again at the orbit's own distance.
    xdotool({"key", "f", "o"});
    EXPECT_TRUE(turns("orbit_again"));
    EXPECT_TRUE(screen_shows("orbit_again_fits", board_fits));
    xdotool({"key", "Escape"});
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
