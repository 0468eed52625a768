// glowgrid itself with outputs: bad URLs on its command line; the whole opening played
// in real time into an E1.31 receiver (the sacn package), a DDP receiver and a raw file
// at once, compared frame by frame with the dump of the same opening on the show's own
// clock; outputs whose network comes only after the start; a name server that never
// answers. Runs in a network namespace of its own.
#include "network_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

namespace output_tests {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(glowgrid_outputs, a_bad_url_or_parameter_exits_with_status_2_and_one_line_naming_it) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"--headless", "--output", "ddp://board?brightness=120"},
         "glowgrid: --output: parameter brightness is '120'; allowed: a whole number from 0 to 100\n"},
        {{"--headless", "--output", "ddp://board", "--output", "artnet://board?universe=16"},
         "glowgrid: --output: parameter universe is 16; allowed for Art-Net: 0 to 15\n"},
        {{"--headless", "--output", "smtp://board"}, "glowgrid: --output: output 'smtp://board' is not understood"},
        {{"--headless", "--output", "e131://board?colour=blue&order=rgbw"},
         "glowgrid: --output: parameter order is 'rgbw'; allowed: rgb, rbg, grb, gbr, brg or bgr\n"},
        {{"--headless", "--output", "ddp://board?map=/no/such/map"},
         "glowgrid: --output: parameter map: cannot read '/no/such/map'\n"},
        {{"--dump", "/tmp/never", "--output", "ddp://board"}, "glowgrid: --output plays in real time"},
    };
    for (const auto& c : cases) {
        const std::string errors = "/tmp/glowgrid_output_errors_" + std::to_string(getpid());
        std::vector<std::string> argv = {GLOWGRID_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        test_support::spawn_options o;
        o.working_directory = SHOW_RUN_DIR;
        o.stderr_file = errors;
        const auto result = test_support::run(argv, o, 30s);
        EXPECT_EQ(result.status, 2) << c.line;
        const std::string said = read_file(errors);
        EXPECT_TRUE(said.starts_with(c.line)) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        unlink(errors.c_str());
    }
}

// The board's first frame is tick 1, the dump's first; no dark panel from before it.
TEST(glowgrid_outputs, the_first_frame_a_board_gets_is_the_dumps_first) {
    const std::string folder = "/tmp/glowgrid_first_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    test_support::spawn_options in_run;
    in_run.working_directory = SHOW_RUN_DIR;
    ASSERT_EQ(test_support::run({GLOWGRID_PATH, "--dump", folder + "/dump", "--seconds", "1"}, in_run, 60s).status, 0);
    const std::string dumped = read_file(folder + "/dump");
    ASSERT_GE(dumped.size(), 576u);
    show::panel_frame tick_1{};
    std::copy_n(dumped.begin(), 576, tick_1.begin());
    ASSERT_NE(tick_1, show::panel_frame{}) << "tick 1 is dark: the test cannot tell it from the dark panel";

    ddp_receiver ddp(4048);
    test_support::spawn_options o;
    o.working_directory = SHOW_RUN_DIR;
    o.stderr_file = folder + "/stderr";
    test_support::child glowgrid = test_support::spawn({GLOWGRID_PATH, "--headless", "--output", "ddp://127.0.0.1"}, o);
    const auto first = ddp.frame(30s);
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, expected_red_channels("ddp://127.0.0.1", tick_1));
    std::filesystem::remove_all(folder);
}

// Takes the frames a receiver got, in order, and finds each among the reference frames:
// at the place after the last one found, or a little later (a late stepping plays two
// ticks and shows only the second); a repeat of the last one found is allowed too. The
// show holds pictures for many ticks, so the search goes on from the first equal frame.
struct frame_matcher {
    const std::vector<bytes>& reference;
    std::size_t next = 0; // the reference frame to look for first
    int received = 0;
    int leading = 0;      // frames before the first one found
    int unmatched = 0;

    bool done() const { return next == reference.size(); }

    void take(const bytes& got) {
        if (done()) return;
        ++received;
        for (std::size_t i = next; i < std::min(reference.size(), next + 200); ++i) {
            if (reference[i] == got) {
                next = i + 1;
                return;
            }
        }
        if (next > 0 && got == reference[next - 1]) return;
        ++(next == 0 ? leading : unmatched);
    }
};

TEST(glowgrid_outputs, the_whole_opening_reaches_e131_ddp_and_raw_as_the_dump_has_it) {
    const std::string folder = "/tmp/glowgrid_opening_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    const std::string dump = folder + "/opening.dump";
    test_support::spawn_options in_run;
    in_run.working_directory = SHOW_RUN_DIR;
    ASSERT_EQ(test_support::run({GLOWGRID_PATH, "--dump", dump}, in_run, 300s).status, 0);
    const std::string dumped = read_file(dump);
    ASSERT_GT(dumped.size(), 576u * 1000);
    ASSERT_EQ(dumped.size() % 576, 0u);
    const std::size_t ticks = dumped.size() / 576;

    const std::string e131_url = "e131://127.0.0.1?cid-file=" + folder + "/cid";
    const std::string ddp_url = "ddp://127.0.0.1?tiles=3x3&zigzag=yes";
    std::vector<bytes> e131_reference;
    std::vector<bytes> ddp_reference;
    std::vector<bytes> raw_reference;
    for (std::size_t t = 0; t < ticks; ++t) {
        show::panel_frame panel{};
        std::copy_n(dumped.begin() + static_cast<std::ptrdiff_t>(576 * t), 576, panel.begin());
        e131_reference.push_back(expected_red_channels(e131_url, panel));
        ddp_reference.push_back(expected_red_channels(ddp_url, panel));
        raw_reference.emplace_back(panel.begin(), panel.end());
    }

    test_support::spawn_options node_options;
    node_options.capture_stdout = true;
    node_options.working_directory = receivers_dir();
    const double seconds = static_cast<double>(ticks) * 0.043 + 120;
    test_support::child node = test_support::spawn(
        {"node", "e131_receive.js", "5568", "1,2,3,4", "100000000", std::to_string(static_cast<int>(seconds) + 120)},
        node_options);
    line_reader lines(node.stdout_fd);
    ASSERT_EQ(lines.next(20s), "ready");
    ddp_receiver ddp(4048);

    const std::string raw = folder + "/raw";
    test_support::spawn_options glowgrid_options;
    glowgrid_options.working_directory = SHOW_RUN_DIR;
    glowgrid_options.stderr_file = folder + "/stderr";
    test_support::child glowgrid = test_support::spawn(
        {GLOWGRID_PATH, "--headless", "--output", e131_url, "--output", ddp_url, "--output", "raw:" + raw},
        glowgrid_options);

    // The sacn receiver's lines on a thread of their own, so neither receiver waits.
    frame_matcher e131{e131_reference};
    std::atomic<bool> e131_done{false};
    std::atomic<int> terminated{0};
    std::atomic<bool> stop{false};
    std::string problem;
    std::thread e131_reader([&] {
        bytes building;
        while (!stop) {
            const auto line = lines.next(200ms);
            if (!line) continue;
            const auto w = words(*line);
            if (w.empty() || w[0] != "packet") {
                problem = *line;
                continue;
            }
            if (std::stoi(w[4]) & 0x40) {
                ++terminated;
                continue;
            }
            const int universe = std::stoi(w[1]);
            if (universe == 1) building.clear();
            const bytes data = from_hex(w[7]);
            building.insert(building.end(), data.begin(), data.end());
            if (universe == 4) e131.take(building);
            e131_done = e131.done();
        }
    });
    frame_matcher ddp_matcher{ddp_reference};
    const auto until = clock::now() + std::chrono::seconds(static_cast<int>(seconds));
    while (!(ddp_matcher.done() && e131_done) && clock::now() < until) {
        if (const auto got = ddp.frame(100ms)) ddp_matcher.take(*got);
    }
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    // The goodbye: three stream-terminated packets in each of the four universes.
    const auto goodbye_until = clock::now() + 20s;
    while (terminated < 12 && clock::now() < goodbye_until) std::this_thread::sleep_for(20ms);
    stop = true;
    e131_reader.join();
    kill(node.pid, SIGTERM);
    test_support::wait_for(node, 10s);

    EXPECT_TRUE(ddp_matcher.done()) << "DDP matched " << ddp_matcher.next << " of " << ticks << " ticks";
    EXPECT_TRUE(e131.done()) << "E1.31 matched " << e131.next << " of " << ticks << " ticks";
    EXPECT_EQ(ddp_matcher.unmatched, 0);
    EXPECT_EQ(e131.unmatched, 0);
    EXPECT_EQ(ddp_matcher.leading, 0);
    EXPECT_EQ(e131.leading, 0);
    // A late stepping shows two ticks as one frame; that stays rare, even on a busy
    // machine (some 2 % of the ticks under a load of three times the cores).
    EXPECT_GE(ddp_matcher.received, static_cast<int>(ticks * 90 / 100));
    EXPECT_GE(e131.received, static_cast<int>(ticks * 90 / 100));
    EXPECT_EQ(terminated, 12);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read_file(folder + "/stderr"), "");

    // The raw stream: every frame as the dump has it, in the same order.
    const std::string streamed = read_file(raw);
    ASSERT_EQ(streamed.size() % 576, 0u);
    frame_matcher raw_matcher{raw_reference};
    for (std::size_t at = 0; at < streamed.size(); at += 576)
        raw_matcher.take(bytes(streamed.begin() + static_cast<std::ptrdiff_t>(at),
                               streamed.begin() + static_cast<std::ptrdiff_t>(at + 576)));
    EXPECT_TRUE(raw_matcher.done()) << "raw matched " << raw_matcher.next << " of " << ticks << " ticks";
    EXPECT_EQ(raw_matcher.unmatched, 0);
    std::filesystem::remove_all(folder);
}

// glowgrid --headless with a config file in a folder of its own, standard error in a file
// there; its process and what it said.
class configured_glowgrid {
public:
    explicit configured_glowgrid(const std::string& name)
        : folder_("/tmp/glowgrid_" + name + "_" + std::to_string(getpid())) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~configured_glowgrid() {
        if (process_.pid > 0) {
            kill(process_.pid, SIGKILL);
            test_support::wait_for(process_, 30s);
        }
        std::filesystem::remove_all(folder_);
    }

    std::string file(const std::string& name) const { return folder_ + "/" + name; }
    std::string config() const { return file("board.toml"); }

    // Writes the config beside and renames it, so glowgrid never reads half a file.
    void write_config(const std::string& text) const {
        std::ofstream(config() + ".partial", std::ios::trunc) << text;
        std::filesystem::rename(config() + ".partial", config());
    }

    void start() {
        test_support::spawn_options o;
        o.working_directory = SHOW_RUN_DIR;
        o.stderr_file = file("stderr");
        process_ = test_support::spawn({GLOWGRID_PATH, "--headless", "--config", config()}, o);
    }
    void signal(int number) const { kill(process_.pid, number); }
    std::optional<int> wait(std::chrono::milliseconds deadline) { return test_support::wait_for(process_, deadline); }

    // What glowgrid said, but for the sanitizer's note on the show's coroutine stack.
    std::string said() const {
        std::istringstream lines(read_file(file("stderr")));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find("WARNING: ASan doesn't fully support makecontext") == std::string::npos) kept += line + "\n";
        return kept;
    }
    int count(const std::string& what) const {
        const std::string all = said();
        int n = 0;
        for (auto at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
        return n;
    }

private:
    std::string folder_;
    test_support::child process_;
};

// Polls `ready` every 20 ms until it holds or the deadline passes.
template <typename F>
bool eventually(F ready, std::chrono::milliseconds deadline = 30s) {
    const auto until = clock::now() + deadline;
    while (clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// The network is not there when glowgrid starts (a board that boots faster than its
// network): here a rule of this namespace's routing makes 127.0.9.0/24 unreachable, so an
// address, a name that resolves to one, and a name that does not resolve yet each give
// one line. Once the rule is gone and the name is there, every output sends, says so in one line, and goes on sending
// through a reload that keeps it.
TEST(glowgrid_outputs, outputs_without_a_network_at_start_send_once_it_comes_and_after_a_reload) {
    if (std::getenv("OUTPUT_TEST_HOSTS") == nullptr) GTEST_SKIP() << "needs a hosts file of its own (in_own_network.sh)";
    set_hosts({{"board.test", "127.0.9.10"}});
    configured_glowgrid glowgrid("late_network");
    const std::string urls[] = {"ddp://127.0.9.9?channels=1", "ddp://board.test?channels=1",
                                "ddp://late.test?channels=1"};
    std::string config;
    for (const std::string& url : urls) config += "[[output]]\nurl = \"" + url + "\"\n";
    glowgrid.write_config(config);
    // The loopback's own table is looked up after a rule that has no route for the
    // receivers' addresses.
    ASSERT_EQ(std::system("ip rule add pref 100 lookup local && ip rule del pref 0 && "
                          "ip rule add pref 10 to 127.0.9.0/24 unreachable"),
              0);
    // Bound before there is a route, so that no frame finds its port closed.
    ddp_receiver receivers[] = {ddp_receiver(4048, "127.0.9.9"), ddp_receiver(4048, "127.0.9.10"),
                                ddp_receiver(4048, "127.0.9.11")};
    glowgrid.start();
    ASSERT_TRUE(eventually([&] {
        return glowgrid.count("there is no route to") == 2 && glowgrid.count("cannot resolve late.test") == 1;
    })) << glowgrid.said();
    ASSERT_EQ(std::system("ip rule del pref 10"), 0);
    set_hosts({{"board.test", "127.0.9.10"}, {"late.test", "127.0.9.11"}});
    const auto every_one_sends = [&] {
        for (ddp_receiver& receiver : receivers) {
            while (receiver.frame(0ms)) {
            }
            if (!receiver.frame(5s)) return false;
        }
        return true;
    };
    ASSERT_TRUE(eventually(every_one_sends)) << glowgrid.said();
    ASSERT_TRUE(eventually([&] { return glowgrid.count("sending again") == 3; })) << glowgrid.said();
    glowgrid.signal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return glowgrid.count("glowgrid: reloaded") == 1; })) << glowgrid.said();
    EXPECT_TRUE(every_one_sends()) << glowgrid.said();
    glowgrid.signal(SIGTERM);
    EXPECT_EQ(glowgrid.wait(30s), 0);
    const std::string said = glowgrid.said();
    for (const std::string& url : urls) EXPECT_EQ(glowgrid.count("glowgrid: output " + url + ": sending again\n"), 1) << said;
    EXPECT_EQ(glowgrid.count("glowgrid: output ddp://127.0.9.9?channels=1: there is no route to 127.0.9.9:4048 from "
                             "this machine (is its network up?); glowgrid keeps trying\n"),
              1)
        << said;
    EXPECT_EQ(glowgrid.count("glowgrid: output ddp://board.test?channels=1: there is no route to 127.0.9.10:4048 from "
                             "this machine (is its network up?); glowgrid keeps trying\n"),
              1)
        << said;
    EXPECT_EQ(glowgrid.count("glowgrid: output ddp://late.test?channels=1: cannot resolve late.test: "), 1) << said;
    EXPECT_EQ(glowgrid.count("glowgrid: reloaded " + glowgrid.config() + ": 3 outputs, 0 scheduled periods\n"), 1)
        << said;
    EXPECT_EQ(glowgrid.count("\n"), 7) << said;
}

// A name server that never answers holds a lookup for minutes (here 30 s five times
// over). Neither a reload that drops the output that waits on it nor SIGTERM waits for
// the lookup, and the show plays on meanwhile: its raw output keeps growing.
TEST(glowgrid_outputs, a_lookup_that_hangs_holds_up_neither_a_reload_nor_the_end) {
    if (std::getenv("OUTPUT_TEST_RESOLV_CONF") == nullptr)
        GTEST_SKIP() << "needs a resolv.conf of its own (in_own_network.sh)";
    std::ofstream("/etc/resolv.conf", std::ios::trunc) << "nameserver 127.0.0.53\noptions timeout:30 attempts:5\n";
    udp_socket name_server(53, "127.0.0.53");
    int queries = 0;
    const auto asked_again = [&] {
        while (name_server.receive(0ms)) ++queries;
        return queries;
    };
    configured_glowgrid glowgrid("hanging_lookup");
    const std::string raw = "[[output]]\nurl = \"raw:" + glowgrid.file("frames.raw") + "\"\n";
    const std::string hanging = "[[output]]\nurl = \"ddp://board.hangs.test\"\n";
    glowgrid.write_config(raw + hanging);
    glowgrid.start();
    ASSERT_TRUE(eventually([&] { return asked_again() > 0; })) << glowgrid.said();
    const auto frames = [&] {
        std::error_code none;
        return std::filesystem::file_size(glowgrid.file("frames.raw"), none);
    };
    const auto show_goes_on = [&] {
        const auto before = frames();
        return eventually([&] { return frames() >= before + 20 * 576; });
    };
    ASSERT_TRUE(show_goes_on()) << glowgrid.said();

    // The output waiting on the lookup is dropped while the lookup hangs.
    glowgrid.write_config(raw);
    glowgrid.signal(SIGHUP);
    EXPECT_TRUE(eventually([&] { return glowgrid.count("glowgrid: reloaded") == 1; }, 20s)) << glowgrid.said();
    EXPECT_TRUE(show_goes_on()) << glowgrid.said();
    // And taken back: a new lookup, which hangs as well.
    const int asked = asked_again();
    glowgrid.write_config(raw + hanging);
    glowgrid.signal(SIGHUP);
    EXPECT_TRUE(eventually([&] { return glowgrid.count("glowgrid: reloaded") == 2 && asked_again() > asked; }, 20s))
        << glowgrid.said();
    EXPECT_TRUE(show_goes_on()) << glowgrid.said();
    glowgrid.signal(SIGTERM);
    EXPECT_EQ(glowgrid.wait(20s), 0) << "glowgrid waited for the lookup to end";
    EXPECT_EQ(glowgrid.said(), "glowgrid: reloaded " + glowgrid.config() + ": 1 output, 0 scheduled periods\n"
                               "glowgrid: reloaded " + glowgrid.config() + ": 2 outputs, 0 scheduled periods\n");
}

} // namespace
} // namespace output_tests
