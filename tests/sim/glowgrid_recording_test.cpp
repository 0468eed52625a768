// glowgrid without a window: recordings read back with ffprobe or as PNGs, the raw dump
// against the library stepped directly, and the failures and interruptions that must
// leave either a complete recording or none.
#include "host_io/png_file.h"
#include "run_folder.h"
#include "runtime/board.h"
#include "support/child_process.h"
#include "support/show_instance.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::run_folder;
using test_support::spawn_options;

struct outcome {
    std::optional<int> status;
    std::string said; // standard error
};

spawn_options in_folder(const run_folder& folder) {
    spawn_options options;
    options.working_directory = folder.path();
    // Sanitizer builds check the recorder for leaks; the graphics stack's own lasting
    // allocations are listed in the suppressions. The sanitizer's own record of dynamic
    // thread-local blocks can keep a stale range of a library unloaded at the end (the
    // board module's graphics stack) and crash its leak check there, so it is not kept;
    // the leak check itself stays on.
    options.environment = {{"DISPLAY", std::nullopt},
                           {"LSAN_OPTIONS", "suppressions=" SIM_LSAN_SUPPRESSIONS ":print_suppressions=0"}, {"ASAN_OPTIONS", "intercept_tls_get_addr=0"}};
    options.stderr_file = folder.file("stderr.txt");
    options.stdout_file = "/dev/null";
    return options;
}

outcome glowgrid(const run_folder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), folder.file("glowgrid"));
    test_support::child c = test_support::spawn(args, in_folder(folder));
    const auto status = test_support::wait_for(c, 300s);
    return {status, read_file(folder.file("stderr.txt"))};
}

// Frame count, width and height of a video or GIF as ffprobe reads them back.
struct probed {
    int frames = -1, width = -1, height = -1;
};
probed probe(const std::string& file) {
    const auto result = test_support::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries", "stream=nb_read_frames,width,height", "-of",
                                           "default=noprint_wrappers=1", file});
    probed p;
    auto field = [&](const char* name) {
        const auto at = result.out.find(std::string(name) + "=");
        return at == std::string::npos ? -1 : std::atoi(result.out.c_str() + at + std::strlen(name) + 1);
    };
    p.frames = field("nb_read_frames");
    p.width = field("width");
    p.height = field("height");
    return p;
}

// Nothing but the expected entries: no temporary file was left behind.
void expect_only(const run_folder& folder, std::vector<std::string> names) {
    names.insert(names.end(), {"glowgrid", "libglowgrid_gl.so", "opening_length", "libshowcore.so", "flare2.jpg", "data",
                               "stderr.txt", "fonts"});
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "left behind: " << name;
    }
}

TEST(glowgrid_recording, each_format_reads_back_with_one_frame_per_tick) {
    struct format_case {
        const char* file;
        const char* size;
        int width, height;
    };
    const format_case cases[] = {
        {"show.mp4", "400x400", 400, 400},
        {"show.webm", "320x240", 320, 240},
        {"show.gif", "240x240", 240, 240},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.file);
        run_folder folder;
        const outcome run = glowgrid(folder, {"--record", c.file, "--seconds", "2", "--size", c.size});
        ASSERT_EQ(run.status, 0) << run.said;
        EXPECT_NE(run.said.find("glowgrid: wrote 48 ticks (2.0 s of show time) to " + std::string(c.file)),
                  std::string::npos)
            << run.said;
        const probed back = probe(folder.file(c.file));
        EXPECT_EQ(back.frames, 48);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        expect_only(folder, {c.file});
    }
}

TEST(glowgrid_recording, a_folder_of_pngs_shows_the_board) {
    run_folder folder;
    const outcome run = glowgrid(folder, {"--record", "frames", "--seconds", "1", "--size", "200x160"});
    ASSERT_EQ(run.status, 0) << run.said;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder.path() / "frames")) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 24);
    // Frame 1 is drawn after the first step, so the pattern is there: the top-left LED
    // bright red, and nothing blue or green anywhere.
    glowgrid::rgb_image frame;
    std::string why;
    ASSERT_TRUE(glowgrid::read_png(folder.file("frames/000001.png").c_str(), frame, why)) << why;
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 160);
    int brightest = 0, other = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) brightest = std::max<int>(brightest, frame.at(x, y)[0]);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 3) other = std::max<int>({other, frame.pixels[i + 1], frame.pixels[i + 2]});
    EXPECT_GE(brightest, 250);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(fs::exists(folder.path() / "frames" / "000024.png"));
    EXPECT_FALSE(fs::exists(folder.path() / "frames" / "000025.png"));
    expect_only(folder, {"frames"});
}

TEST(glowgrid_recording, a_gif_holds_exactly_the_frames_of_a_folder_of_pngs) {
    // The GIF's one palette of reds holds every colour the board is drawn in, and its
    // frames, stored as what changed, compose back to the whole pictures.
    run_folder folder;
    ASSERT_EQ(glowgrid(folder, {"--record", "show.gif", "--seconds", "1", "--size", "120x96"}).status, 0);
    ASSERT_EQ(glowgrid(folder, {"--record", "frames", "--seconds", "1", "--size", "120x96"}).status, 0);
    const auto decoded = test_support::run(
        {"ffmpeg", "-v", "error", "-i", folder.file("show.gif"), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    ASSERT_EQ(decoded.status, 0);
    const std::size_t frame_bytes = 120 * 96 * 3;
    ASSERT_EQ(decoded.out.size(), 24 * frame_bytes);
    for (int f = 0; f < 24; ++f) {
        SCOPED_TRACE(f + 1);
        char name[32];
        std::snprintf(name, sizeof name, "frames/%06d.png", f + 1);
        glowgrid::rgb_image frame;
        std::string why;
        ASSERT_TRUE(glowgrid::read_png(folder.file(name).c_str(), frame, why)) << why;
        EXPECT_EQ(decoded.out.compare(static_cast<std::size_t>(f) * frame_bytes, frame_bytes,
                                      reinterpret_cast<const char*>(frame.pixels.data()), frame_bytes),
                  0);
    }
}

TEST(glowgrid_recording, dump_holds_the_panels_of_the_library_stepped_directly) {
    constexpr int ticks = 120; // 5.04 s of the opening
    run_folder folder(SHOWCORE_PATH);
    const outcome run = glowgrid(folder, {"--dump", "panels.raw", "--seconds", "5.04"});
    ASSERT_EQ(run.status, 0) << run.said;
    const std::string dump = read_file(folder.file("panels.raw"));
    ASSERT_EQ(dump.size(), show::panel_bytes * ticks);

    test_support::show_instance show;
    const std::uint8_t* panel = show.matrixaddr();
    show.initialize();
    show.render();
    int lit = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        show.step();
        show.render();
        ASSERT_EQ(std::memcmp(dump.data() + show::panel_bytes * tick, panel, show::panel_bytes), 0) << "tick " << tick + 1;
        lit += static_cast<int>(std::count_if(panel, panel + show::panel_bytes, [](std::uint8_t v) { return v > 0; }));
    }
    show.destroy();
    EXPECT_GT(lit, 0) << "the opening shows nothing, so the comparison proves little";
    expect_only(folder, {"panels.raw"});
}

// The opening's length as --help gives it, or -1.
int opening_in_help(const run_folder& folder) {
    test_support::spawn_options options = in_folder(folder);
    options.stdout_file.clear();
    const auto help = test_support::run({folder.file("glowgrid"), "--help"}, options);
    const std::string mark = "roster spelled, ";
    const auto at = help.out.find(mark);
    if (help.status != 0 || at == std::string::npos) return -1;
    return std::atoi(help.out.c_str() + at + mark.size());
}

TEST(glowgrid_recording, the_default_length_is_the_opening_with_the_archive_in_use) {
    // --help gives the built-in show's opening with the archive the build writes, known
    // to the build and the same from any folder. A dump without --seconds holds the
    // opening of the archive in use: without its portraits it is shorter, as each
    // person's segment holds the name a second instead of playing the animation.
    run_folder shipped;
    run_folder bare;
    fs::remove(bare.path() / "data" / "images.pak");
    const int in_help = opening_in_help(bare);
    ASSERT_GT(in_help, 0);
    EXPECT_EQ(opening_in_help(shipped), in_help);
    // --help starts no program for the figure: without opening_length it says the same.
    run_folder alone;
    fs::remove(alone.path() / "opening_length");
    EXPECT_EQ(opening_in_help(alone), in_help);
    std::size_t dumped[2] = {};
    for (const run_folder* folder : {&shipped, &bare}) {
        const outcome run = glowgrid(*folder, {"--dump", "panels.raw"});
        ASSERT_EQ(run.status, 0) << run.said;
        dumped[folder == &bare] = read_file(folder->file("panels.raw")).size();
    }
    EXPECT_EQ(dumped[0], 576u * static_cast<std::size_t>(in_help));
    EXPECT_GT(dumped[1], 0u);
    EXPECT_LT(dumped[1], dumped[0]);
}

TEST(glowgrid_recording, bad_options_and_unwritable_files_fail_in_one_line) {
    struct failure_case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const failure_case cases[] = {
        {{"--record", "show.avi"}, 2, "glowgrid: --record: cannot record to '.avi' files"},
        {{"--record", "show.mp4", "--size", "401x401"}, 2, "glowgrid: a video recording needs an even width"},
        {{"--frobnicate"}, 2, "glowgrid: The following argument was not expected: --frobnicate"},
        // Standard output is not a terminal here.
        {{"--terminal"}, 2, "glowgrid: --terminal needs a terminal on standard output"},
        {{"--record", "/nonexistent/show.mp4"}, 5, "glowgrid: cannot write /nonexistent/show.mp4: No such file"},
        {{"--record", "/nonexistent/frames"}, 5, "glowgrid: cannot write /nonexistent/frames: No such file"},
        {{"--dump", "/nonexistent/panels.raw"}, 5, "glowgrid: cannot write /nonexistent/panels.raw: No such file"},
        {{"--record", "data"}, 5, "glowgrid: data already exists; a folder of frames needs a new name"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        run_folder folder;
        const outcome run = glowgrid(folder, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.said.rfind(c.says, 0), 0u) << run.said;
        EXPECT_EQ(std::count(run.said.begin(), run.said.end(), '\n'), 1) << run.said;
        expect_only(folder, {});
    }
}

TEST(glowgrid_recording, ctrl_c_leaves_a_shorter_complete_recording_and_a_kill_leaves_none) {
    for (int signal_number : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGKILL");
        run_folder folder;
        test_support::child c =
            test_support::spawn({folder.file("glowgrid"), "--record", "long.mp4", "--seconds", "600"}, in_folder(folder));
        // Wait until frames are going into the temporary file.
        const auto until = std::chrono::steady_clock::now() + 60s;
        auto partial_size = [&] {
            for (const auto& entry : fs::directory_iterator(folder.path()))
                if (entry.path().filename().string().rfind(".long.mp4.partial-", 0) == 0) return entry.file_size();
            return std::uintmax_t{0};
        };
        while (partial_size() < 20000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
        kill(c.pid, signal_number);
        const auto status = test_support::wait_for(c, 60s);
        if (signal_number == SIGINT) {
            EXPECT_EQ(status, 130);
            const std::string said = read_file(folder.file("stderr.txt"));
            EXPECT_NE(said.find("glowgrid: interrupted; wrote the first "), std::string::npos) << said;
            const int ticks = std::atoi(said.c_str() + said.find("first ") + 6);
            EXPECT_GT(ticks, 0);
            EXPECT_EQ(probe(folder.file("long.mp4")).frames, ticks);
            expect_only(folder, {"long.mp4"});
        } else {
            EXPECT_FALSE(fs::exists(folder.file("long.mp4")));
            // ffmpeg dies with glowgrid instead of finishing the temporary file. Only this
            // run's: an ffmpeg writing into its folder, by path or from that folder (other
            // runs of this test may be recording beside it).
            const auto ffmpeg_alive = [&] {
                const std::string partial = ".long.mp4.partial-";
                for (const auto& entry : fs::directory_iterator("/proc")) {
                    const std::string command = read_file((entry.path() / "cmdline").string());
                    if (command.find(folder.path().string() + "/" + partial) != std::string::npos) return true;
                    std::error_code no_cwd;
                    if (command.find("ffmpeg") == 0 && command.find(partial) != std::string::npos &&
                        fs::read_symlink(entry.path() / "cwd", no_cwd) == folder.path())
                        return true;
                }
                return false;
            };
            const auto gone_by = std::chrono::steady_clock::now() + 30s;
            while (ffmpeg_alive() && std::chrono::steady_clock::now() < gone_by) std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(ffmpeg_alive());
            // The next recording to that name removes what the killed one left.
            const outcome again = glowgrid(folder, {"--record", "long.mp4", "--seconds", "0.5"});
            EXPECT_EQ(again.status, 0) << again.said;
            expect_only(folder, {"long.mp4"});
        }
    }
}

} // namespace
