// glowgrid --headless as a service runs it: no display at all, the show playing in real
// time, no window or OpenGL library ever mapped, and a clean end on SIGTERM or SIGINT
// or after --seconds;
// the end when every output has ended; what a start and --check refuse before anything
// is served; a standard error nobody reads; more outputs than descriptors; which token it
// writes to the journal; its web server under a flood of idle connections. The program
// runs in a network namespace of its own (only the loopback).
#include "run_folder.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <regex>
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

// --seconds bounds real-time play: it ends by itself with status 0 after exactly that
// many ticks, even when the machine is busy and a late pass would take several steps
// at once, and the show is shut down.
TEST(glowgrid_headless, seconds_end_real_time_play_after_exactly_that_many_ticks) {
    run_folder folder;
    const std::string log = folder.file("calls.log");
    test_support::spawn_options options;
    options.working_directory = folder.path();
    options.environment = {{"DISPLAY", std::nullopt}, {"PATTERN_SHOW_LOG", log}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.stderr_file = folder.file("stderr.txt");
    options.stdout_file = folder.file("stdout.txt");
    test_support::child glowgrid =
        test_support::spawn({folder.file("glowgrid"), "--headless", "--seconds", "0.5"}, options);
    EXPECT_EQ(test_support::wait_for(glowgrid, 60s), 0);
    EXPECT_EQ(read_file(folder.file("stderr.txt")), "");
    const std::string calls = read_file(log);
    // 0.5 s is 12 ticks of 42 ms, to the nearest tick.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'S'), 12) << calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), 'D') << "the show was not shut down";
}

// What glowgrid needs to run from a test's folder without a display.
test_support::spawn_options without_display(const run_folder& folder) {
    test_support::spawn_options options;
    options.working_directory = folder.path();
    options.environment = {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.stderr_file = folder.file("stderr.txt");
    return options;
}

// `glowgrid --headless --output raw:- | driver` when the driver dies: the only output has
// ended for good, nothing else shows the board, so glowgrid ends with status 1 and says
// why, for a supervisor to start the pair again.
TEST(glowgrid_headless, ends_with_status_1_when_its_only_output_has_ended) {
    run_folder folder;
    test_support::spawn_options options = without_display(folder);
    options.capture_stdout = true;
    test_support::child glowgrid = test_support::spawn({folder.file("glowgrid"), "--headless", "--output", "raw:-"}, options);
    char frame[576];
    std::size_t got = 0;
    while (got < sizeof frame) {
        const ssize_t n = read(glowgrid.stdout_fd, frame + got, sizeof frame - got);
        ASSERT_GT(n, 0) << read_file(folder.file("stderr.txt"));
        got += static_cast<std::size_t>(n);
    }
    close(glowgrid.stdout_fd);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 1);
    EXPECT_EQ(read_file(folder.file("stderr.txt")),
              "glowgrid: output raw:-: the reader went away; this output has ended\n"
              "glowgrid: every output has ended and nothing else shows the board, so glowgrid ends (status 1)\n");
}

// A port of the loopback that a listening socket of the test holds.
class held_port {
public:
    held_port() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            throw std::runtime_error("cannot hold a port");
        port_ = ntohs(a.sin_port);
    }
    ~held_port() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A start refuses what it cannot play or serve before it serves or says anything else,
// in one line; --check runs the same checks and starts nothing.
TEST(glowgrid_headless, a_start_and_check_refuse_before_anything_is_served) {
    run_folder folder;
    const std::string config = folder.file("board.toml");
    const held_port held;
    const std::string held_address = "127.0.0.1:" + std::to_string(held.port());
    struct case_t {
        std::string file; // the config's text, when the case has one
        std::vector<std::string> arguments;
        int status;
        std::string said;     // standard error, whole
        std::string printed;  // standard output, whole
    };
    const case_t cases[] = {
        {"", {"--terminal", "--serve", "0"}, 2, "glowgrid: --terminal needs a terminal on standard output\n", ""},
        {"", {"--serve", "0"}, 5,
         "glowgrid: no display to open a window on; record the show instead with glowgrid --record show.mp4 "
         "(glowgrid --help lists the options)\n",
         ""},
        {"", {"--headless", "--serve", "0", "--output", "ddp://127.0.0.1?map=/no/such.map"}, 2,
         "glowgrid: --output: parameter map: cannot read '/no/such.map'\n", ""},
        {"", {"--headless", "--serve", "192.0.2.1:8080"}, 2,
         "glowgrid: --serve: cannot listen on 192.0.2.1:8080: 192.0.2.1 is not an address of this machine\n", ""},
        {"[web]\nserve = \"192.0.2.1:8080\"\n", {"--headless"}, 2,
         "glowgrid: " + config + ":2:9: cannot listen on 192.0.2.1:8080: 192.0.2.1 is not an address of this machine\n", ""},
        {"[web]\nserve = \"192.0.2.1:8080\"\n", {"--check"}, 2,
         "glowgrid: " + config + ":2:9: cannot listen on 192.0.2.1:8080: 192.0.2.1 is not an address of this machine\n", ""},
        {"[web]\nserve = \"127.0.0.1:0\"\ntoken = \"short\"\n", {"--check"}, 2,
         "glowgrid: " + config + ":3:9: web token must be 16 to 256 characters of letters, digits and -._~+/=\n", ""},
        // The example config's token, uncommented as it stands.
        {"[web]\nserve = \"0.0.0.0:0\"\ntoken = \"change-me-16-chars-or-more\"\n", {"--headless"}, 2,
         "glowgrid: " + config + ":3:9: web token \"change-me-16-chars-or-more\" is the example's placeholder: choose "
         "one of your own, or leave it out and glowgrid makes one\n", ""},
        {"[[output]]\nurl = \"ddp://127.0.0.1\"\nmap = \"hall.map\"\n", {"--check"}, 2,
         "glowgrid: " + config + ":3:7: parameter map: cannot read '" + folder.file("hall.map") + "'\n", ""},
        {"[[output]]\nurl = \"ddp://127.0.0.1\"\n[web]\nserve = \"127.0.0.1:0\"\n", {"--check"}, 0, "",
         config + ": fine, 1 output, 0 scheduled periods\n"},
        // A port held now (by the running service, say) does not fail the check; it is named.
        {"[web]\nserve = \"" + held_address + "\"\n", {"--check"}, 0,
         "glowgrid: note: " + config + ":2:9: cannot listen on " + held_address +
             ": another program holds that port right now (a running glowgrid, perhaps); a start needs it free\n",
         config + ": fine, 0 outputs, 0 scheduled periods\n"},
    };
    for (const case_t& c : cases) {
        std::vector<std::string> argv = {folder.file("glowgrid")};
        if (!c.file.empty()) {
            std::ofstream(config, std::ios::trunc) << c.file;
            argv.insert(argv.end(), {"--config", config});
        }
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const test_support::run_result result = test_support::run(argv, without_display(folder));
        EXPECT_EQ(result.status, c.status) << c.arguments.front();
        EXPECT_EQ(read_file(folder.file("stderr.txt")), c.said);
        EXPECT_EQ(result.out, c.printed);
    }
}

// Kills the child when the test ends early (a failed assertion), so that it does not
// play on holding the test's standard output, for which the test's runner would wait.
struct killed_at_end {
    test_support::child& process;
    ~killed_at_end() {
        if (process.pid <= 0) return;
        kill(process.pid, SIGKILL);
        test_support::wait_for(process, 30s);
    }
};

// The steps the pattern show has taken so far, from the log it keeps.
std::size_t steps_in(const std::string& log) {
    const std::string calls = read_file(log);
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), 'S'));
}

// Standard error a pipe that is full and that nobody reads (a supervisor that stopped
// reading): what glowgrid has to say, here sixty outputs without a route to their
// receivers and a reload, stops nothing. The show plays on, and once the pipe is read
// every line comes out whole and in order; SIGTERM ends glowgrid with status 0.
TEST(glowgrid_headless, a_standard_error_that_nobody_reads_holds_up_nothing) {
    run_folder folder;
    const std::string config = folder.file("board.toml");
    std::string outputs;
    for (int i = 1; i <= 60; ++i) outputs += "[[output]]\nurl = \"artnet://192.0.2." + std::to_string(i) + "\"\n";
    std::ofstream(config) << outputs;
    // The pipe is full before glowgrid starts: its first write would wait.
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
    fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    std::size_t filled = 0;
    while (write(pipe_ends[1], "x", 1) == 1) ++filled;
    fcntl(pipe_ends[1], F_SETFL, 0);
    const std::string log = folder.file("calls.log");
    test_support::spawn_options options = without_display(folder);
    options.stderr_file.clear();
    options.stderr_fd = pipe_ends[1];
    options.environment["PATTERN_SHOW_LOG"] = log;
    test_support::child glowgrid = test_support::spawn({folder.file("glowgrid"), "--headless", "--config", config}, options);
    const killed_at_end ended{glowgrid};
    close(pipe_ends[1]);
    ASSERT_TRUE(eventually([&] { return steps_in(log) >= 50; })) << "the show stopped";
    kill(glowgrid.pid, SIGHUP);
    const std::size_t at_reload = steps_in(log);
    ASSERT_TRUE(eventually([&] { return steps_in(log) >= at_reload + 50; })) << "the show stopped at the reload";

    // Read now: every line is there, whole, the reload's last.
    std::string said;
    ASSERT_TRUE(eventually([&] {
        char chunk[65536];
        pollfd ready{pipe_ends[0], POLLIN, 0};
        while (poll(&ready, 1, 0) == 1) {
            const ssize_t n = read(pipe_ends[0], chunk, sizeof chunk);
            if (n <= 0) break;
            said.append(chunk, static_cast<std::size_t>(n));
        }
        return said.find("glowgrid: reloaded") != std::string::npos && said.back() == '\n';
    })) << said;
    ASSERT_EQ(said.substr(0, filled), std::string(filled, 'x'));
    std::istringstream lines(said.substr(filled));
    int line_number = 0;
    for (std::string line; std::getline(lines, line); ++line_number) {
        if (line_number == 60) {
            EXPECT_EQ(line, "glowgrid: reloaded " + config + ": 60 outputs, 0 scheduled periods");
            continue;
        }
        const std::string address = "192.0.2." + std::to_string(line_number + 1);
        EXPECT_EQ(line, "glowgrid: output artnet://" + address + ": there is no route to " + address +
                            ":6454 from this machine (is its network up?); glowgrid keeps trying");
    }
    EXPECT_EQ(line_number, 61);
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    close(pipe_ends[0]);
}

// More outputs than descriptors are left for them: a start refuses them in one line that
// names the config file and the first output that does not fit, before the show opens,
// and a reload that cannot open them all is refused the same way while the running
// outputs go on. glowgrid may open 200 descriptors here (ulimit -n) and keeps 128 of them
// for the show's own files; each raw output to a file holds one.
TEST(glowgrid_headless, outputs_past_the_descriptors_left_for_them_are_refused_by_name) {
    run_folder folder;
    const std::string config = folder.file("board.toml");
    const auto outputs = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "[[output]]\nurl = \"raw:out-" + std::to_string(i) + ".raw\"\n";
        std::ofstream(config, std::ios::trunc) << text;
    };
    const std::vector<std::string> limited = {"sh", "-c", "ulimit -n 200 && exec \"$0\" \"$@\"", folder.file("glowgrid"),
                                              "--headless", "--config", config};
    // What the refusal says, but for the output named and the figures, which depend on
    // what the process has open.
    const auto refusal = [&](const std::string& said, const std::string& before) {
        EXPECT_TRUE(said.starts_with(before + config + ": cannot open output raw:out-")) << said;
        EXPECT_NE(said.find(" new ones after it): only "), std::string::npos) << said;
        EXPECT_NE(said.find(" descriptors are free for outputs (glowgrid may open 200, has "), std::string::npos) << said;
        EXPECT_TRUE(said.ends_with(" open and keeps 128 for the show's own files); give fewer outputs, or raise the "
                                   "limit (LimitNOFILE= in the service, ulimit -n in a shell)\n"))
            << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    };

    outputs(100);
    const std::string log = folder.file("calls.log");
    test_support::spawn_options options = without_display(folder);
    options.environment["PATTERN_SHOW_LOG"] = log;
    EXPECT_EQ(test_support::run(limited, options).status, 2);
    refusal(read_file(folder.file("stderr.txt")), "glowgrid: ");
    EXPECT_EQ(read_file(log), "") << "the show was opened";

    outputs(10);
    test_support::child glowgrid = test_support::spawn(limited, options);
    const killed_at_end ended{glowgrid};
    ASSERT_TRUE(eventually([&] { return steps_in(log) >= 20; })) << read_file(folder.file("stderr.txt"));
    outputs(100);
    kill(glowgrid.pid, SIGHUP);
    ASSERT_TRUE(eventually([&] { return !read_file(folder.file("stderr.txt")).empty(); }));
    refusal(read_file(folder.file("stderr.txt")), "glowgrid: reload refused, the running settings stay: ");
    // The ten go on writing frames, and no more than the ten were opened.
    const std::size_t written = std::filesystem::file_size(folder.file("out-9.raw"));
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(folder.file("out-9.raw")) > written; }));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out-10.raw")));
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
}

// The journal is readable by more than the board's owner: a token from the config file
// is never written to it, and one glowgrid made is said once, at start.
TEST(glowgrid_headless, only_a_token_glowgrid_made_is_written_out) {
    run_folder folder;
    const std::string config = folder.file("board.toml");
    struct case_t {
        std::string file;
        std::string said; // a pattern the line that says where the board is matches
    };
    const case_t cases[] = {
        {"[web]\nserve = \"0.0.0.0:0\"\ntoken = \"the-owners-own-token\"\n",
         "glowgrid: the board is live at http://127\\.0\\.0\\.1:\\d+/; commands need the config file's token\n"},
        {"[web]\nserve = \"0.0.0.0:0\"\n",
         "glowgrid: the board is live at (http://127\\.0\\.0\\.1:\\d+/); commands need the token ([0-9a-f]{32}) "
         "\\(or open \\1#token=\\2\\)\n"},
    };
    for (const case_t& c : cases) {
        std::ofstream(config, std::ios::trunc) << c.file;
        test_support::child glowgrid =
            test_support::spawn({folder.file("glowgrid"), "--headless", "--config", config}, without_display(folder));
        const auto said = [&] { return read_file(folder.file("stderr.txt")); };
        ASSERT_TRUE(eventually([&] { return said().find('\n') != std::string::npos; })) << said();
        kill(glowgrid.pid, SIGTERM);
        EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
        EXPECT_TRUE(std::regex_match(said(), std::regex(c.said))) << said();
        EXPECT_EQ(said().find("the-owners-own-token"), std::string::npos);
    }
}

// A plain request over a fresh connection; the status, or 0 when no answer comes in 20 s.
int status_of_request(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const std::string asked = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, asked.data(), asked.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(asked.size())) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        char chunk[4096];
        pollfd readable{fd, POLLIN, 0};
        while (answer.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < until &&
               poll(&readable, 1, 100) >= 0) {
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

// How many descriptors a process holds.
int descriptors_of(pid_t pid) {
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count;
}

// 2,000 idle connections to a board under systemd's 1,024 descriptors took them all:
// requests went unanswered and a reload could not open its file. The server holds a
// quarter of them at most, closing the connections that waited longest, so requests are
// answered and the reload reads its file.
TEST(glowgrid_headless, two_thousand_idle_connections_leave_room_for_requests_and_a_reload) {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 2200) GTEST_SKIP() << "this test opens 2,000 connections; the hard limit is " << own.rlim_max;
    if (own.rlim_cur < 2200) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    }
    run_folder folder;
    const std::string config = folder.file("board.toml");
    std::ofstream(config) << "[web]\nserve = \"127.0.0.1:0\"\n";
    test_support::child glowgrid = test_support::spawn(
        {"/bin/sh", "-c", "ulimit -n 1024 && exec \"$0\" --headless --config \"$1\"", folder.file("glowgrid"), config},
        without_display(folder));
    // A failed assertion leaves no glowgrid behind.
    const std::unique_ptr<test_support::child, void (*)(test_support::child*)> ended(&glowgrid, [](test_support::child* c) {
        if (c->pid > 0) test_support::wait_for(*c, 0s);
    });
    const auto said = [&] { return read_file(folder.file("stderr.txt")); };
    int port = 0;
    ASSERT_TRUE(eventually([&] {
        const std::string text = said();
        std::smatch found;
        if (!std::regex_search(text, found, std::regex("live at http://127\\.0\\.0\\.1:(\\d+)/"))) return false;
        port = std::stoi(found[1].str());
        return true;
    })) << said();

    std::vector<int> idle;
    for (int i = 0; i < 2000; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << i;
        idle.push_back(fd);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(status_of_request(port, "/api/state"), 200) << "request " << i;
    EXPECT_LT(descriptors_of(glowgrid.pid), 1024 / 4 + 64);

    kill(glowgrid.pid, SIGHUP);
    EXPECT_TRUE(eventually([&] { return said().find("glowgrid: reloaded " + config) != std::string::npos; })) << said();
    EXPECT_EQ(said().find("Too many open files"), std::string::npos) << said();
    for (const int fd : idle) close(fd);
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
}

} // namespace
