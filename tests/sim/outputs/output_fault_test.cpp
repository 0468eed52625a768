// The outputs' faults: a host that does not resolve, a port nobody listens on, a raw
// reader that goes away. None of them stops the show or another output. Also the set
// of outputs changing while frames flow. Runs in a network namespace of its own.
#include "network_support.h"
#include "outputs/descriptor_budget.h"
#include "outputs/output_set.h"

#include <gtest/gtest.h>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace output_tests {
namespace {

using namespace std::chrono_literals;
using glowgrid::output_set;
using glowgrid::output_settings;

output_settings settings_of(const std::string& url) {
    output_settings s;
    std::string why;
    if (!glowgrid::parse_output_url(url, s, why)) throw std::runtime_error(why);
    return s;
}

// Frames for the set every 43 ms, as the player hands them, until `done` says so or
// the deadline passes; true when done.
template <typename done_test>
bool play_until(output_set& set, int& tick, done_test done, std::chrono::seconds deadline = 20s) {
    const auto until = clock::now() + deadline;
    while (clock::now() < until) {
        const show::panel_frame panel = test_panel(tick);
        glowgrid::frame shown{panel, static_cast<std::uint64_t>(++tick), true, false, {}};
        set.consume(shown);
        if (done()) return true;
        std::this_thread::sleep_for(43ms);
    }
    return false;
}

TEST(output_faults, a_host_that_does_not_resolve_is_reported_once_and_the_other_output_goes_on) {
    stderr_capture errors;
    ddp_receiver receiver(4048);
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("ddp://no-such-board.invalid"), settings_of("ddp://127.0.0.1")}, why)) << why;
    int tick = 0;
    int frames = 0;
    ASSERT_TRUE(play_until(set, tick, [&] {
        if (receiver.frame(1s)) ++frames;
        return errors.count("cannot resolve no-such-board.invalid") > 0 && frames >= 30;
    })) << errors.text();
    EXPECT_EQ(errors.count("glowgrid: output ddp://no-such-board.invalid: cannot resolve no-such-board.invalid"), 1)
        << errors.text();
    const auto status = set.status();
    EXPECT_NE(status[0].state.find("cannot resolve"), std::string::npos) << status[0].state;
    EXPECT_GT(status[0].errors, 0u);
    EXPECT_EQ(status[1].state, "sending");
    EXPECT_EQ(status[1].errors, 0u);
    EXPECT_EQ(errors.text().find("ddp://127.0.0.1"), std::string::npos) << errors.text();
}

TEST(output_faults, a_name_is_looked_up_again_so_the_output_follows_it_when_it_appears_and_moves) {
    if (std::getenv("OUTPUT_TEST_HOSTS") == nullptr) GTEST_SKIP() << "needs a hosts file of its own (in_own_network.sh)";
    stderr_capture errors;
    set_host("board.test", "");
    ddp_receiver first(4048, "127.0.0.2");
    ddp_receiver moved(4048, "127.0.0.3");
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("ddp://board.test")}, why)) << why;
    int tick = 0;
    ASSERT_TRUE(play_until(set, tick, [&] { return errors.count("cannot resolve board.test") > 0; })) << errors.text();
    // Retried every few seconds while it fails: it appears.
    set_host("board.test", "127.0.0.2");
    int frames = 0;
    ASSERT_TRUE(play_until(set, tick, [&] {
        if (first.frame(5ms)) ++frames;
        return frames >= 5 && errors.count("sending again") > 0;
    })) << errors.text();
    EXPECT_EQ(errors.count("glowgrid: output ddp://board.test: sending again\n"), 1) << errors.text();
    EXPECT_EQ(set.status()[0].state, "sending");
    // Looked up again while it resolves, at most half a minute apart: it moves.
    set_host("board.test", "127.0.0.3");
    frames = 0;
    ASSERT_TRUE(play_until(set, tick, [&] {
        if (moved.frame(5ms)) ++frames;
        return frames >= 5;
    }, 60s)) << errors.text();
    // What reached the old address before the move is read to the end first: a wait of a
    // millisecond could end between a frame's two datagrams on a busy machine and leave
    // its push behind, to be taken for a frame sent later.
    while (first.frame(200ms)) {
    }
    ASSERT_TRUE(play_until(set, tick, [&] { return tick % 10 == 0; }));
    EXPECT_FALSE(first.frame(100ms)) << "frames still go to the old address";
    EXPECT_EQ(errors.count("cannot resolve board.test"), 1) << errors.text();
}

TEST(output_faults, a_closed_port_is_reported_once_and_its_end_once) {
    stderr_capture errors;
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("ddp://127.0.0.1:4999?channels=1")}, why)) << why;
    int tick = 0;
    // Some 3 s of frames into nothing: one line, not one per frame.
    ASSERT_TRUE(play_until(set, tick, [&] { return set.status()[0].errors >= 30; })) << errors.text();
    EXPECT_EQ(errors.count("glowgrid: output ddp://127.0.0.1:4999?channels=1: nothing receives at 127.0.0.1:4999 "
                           "(port unreachable)\n"),
              1)
        << errors.text();
    EXPECT_EQ(errors.count("glowgrid:"), 1) << errors.text();
    EXPECT_NE(set.status()[0].state.find("port unreachable"), std::string::npos);
    // A receiver starts: one line says it recovered, and frames arrive.
    ddp_receiver receiver(4999);
    int frames = 0;
    ASSERT_TRUE(play_until(set, tick, [&] {
        if (receiver.frame(5ms)) ++frames;
        return errors.count("sending again") > 0 && frames > 5;
    })) << errors.text();
    EXPECT_EQ(errors.count("glowgrid: output ddp://127.0.0.1:4999?channels=1: sending again\n"), 1) << errors.text();
    EXPECT_EQ(set.status()[0].state, "sending");
}

// The first whole frame a FIFO's reader gets, read as frames are played to the set.
show::panel_frame first_frame_read(output_set& set, int& tick, int reader) {
    show::panel_frame first{};
    std::size_t got = 0;
    while (got < first.size()) {
        EXPECT_TRUE(play_until(set, tick, [&] {
            pollfd p{reader, POLLIN, 0};
            return poll(&p, 1, 0) == 1;
        }));
        const ssize_t n = read(reader, first.data() + got, first.size() - got);
        EXPECT_GT(n, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return first;
}

// A receiver the machine has no route to (its network is down, or not up yet) is one plain
// line that says glowgrid keeps trying, not the socket's words every minute; when the
// route comes, the frames go.
TEST(output_faults, a_receiver_without_a_route_is_reported_once_and_reached_when_the_route_comes) {
    stderr_capture errors;
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("artnet://192.0.2.1")}, why)) << why;
    int tick = 0;
    ASSERT_TRUE(play_until(set, tick, [&] { return set.status()[0].errors >= 30; })) << errors.text();
    EXPECT_EQ(errors.text(), "glowgrid: output artnet://192.0.2.1: there is no route to 192.0.2.1:6454 from this "
                             "machine (is its network up?); glowgrid keeps trying\n");
    EXPECT_EQ(set.status()[0].packets_sent, 0u);
    // This namespace's own network gets the address: the output finds it within seconds.
    ASSERT_EQ(std::system("ip addr add 192.0.2.1/32 dev lo"), 0);
    udp_socket receiver(6454, "192.0.2.1");
    ASSERT_TRUE(play_until(set, tick, [&] { return receiver.receive(5ms).has_value(); })) << errors.text();
    ASSERT_TRUE(play_until(set, tick, [&] { return errors.count("sending again") > 0; })) << errors.text();
    EXPECT_EQ(errors.count("glowgrid:"), 2) << errors.text();
    EXPECT_EQ(set.status()[0].state, "sending");
}

// Art-Net to a network's broadcast address reaches every node on it, without a word.
TEST(output_faults, a_broadcast_address_is_sent_to) {
    stderr_capture errors;
    ASSERT_EQ(std::system("ip addr add 192.0.2.1/24 brd 192.0.2.255 dev lo"), 0);
    udp_socket receiver(6454, "0.0.0.0");
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("artnet://192.0.2.255")}, why)) << why;
    int tick = 0;
    int packets = 0;
    ASSERT_TRUE(play_until(set, tick, [&] {
        while (receiver.receive(0ms)) ++packets;
        return packets >= 20;
    })) << errors.text();
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(set.status()[0].errors, 0u);
}

// A FIFO by name waits for its reader, and for the next one when a reader goes away;
// the other outputs never notice.
TEST(output_faults, a_raw_fifo_waits_for_its_reader_and_for_the_next_one) {
    stderr_capture errors;
    const std::string fifo = "/tmp/raw_fault_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ddp_receiver receiver(4048);
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("raw:" + fifo), settings_of("ddp://127.0.0.1")}, why)) << why;
    int tick = 0;
    // Frames before a reader comes are not kept: the output waits for one.
    ASSERT_TRUE(play_until(set, tick, [&] { return receiver.frame(1s).has_value(); }));
    EXPECT_EQ(set.status()[0].state, "waiting for a reader");
    for (int reader_number = 1; reader_number <= 2; ++reader_number) {
        SCOPED_TRACE(reader_number);
        const int reader = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const show::panel_frame first = first_frame_read(set, tick, reader);
        // A whole frame as the show drew it: levels 0..63, row by row.
        bool is_a_sent_frame = false;
        for (int t = 0; t <= tick; ++t) is_a_sent_frame = is_a_sent_frame || first == test_panel(t);
        EXPECT_TRUE(is_a_sent_frame);
        EXPECT_EQ(set.status()[0].state, "sending");
        close(reader);
        ASSERT_TRUE(play_until(set, tick, [&] { return set.status()[0].state == "waiting for a reader"; }))
            << errors.text();
        EXPECT_EQ(errors.count("glowgrid: output raw:" + fifo + ": the reader went away; waiting for the next one\n"),
                  reader_number)
            << errors.text();
        EXPECT_FALSE(set.all_ended());
    }
    int frames = 0;
    ASSERT_TRUE(play_until(set, tick, [&] { return receiver.frame(1s) && ++frames == 10; }));
    unlink(fifo.c_str());
}

// A raw output whose target cannot come back has ended, and says so once: here a pipe
// whose reader went away, as standard output into a program that died.
TEST(output_faults, a_raw_output_into_a_closed_pipe_has_ended_for_good) {
    stderr_capture errors;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("raw:-")}, why)) << why;
    const int saved = dup(STDOUT_FILENO);
    ASSERT_EQ(dup2(pipe_ends[1], STDOUT_FILENO), STDOUT_FILENO);
    int tick = 0;
    const bool ended = play_until(set, tick, [&] { return set.all_ended(); });
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipe_ends[1]);
    ASSERT_TRUE(ended) << errors.text();
    EXPECT_EQ(set.status()[0].state, "ended: the reader went away");
    EXPECT_EQ(errors.count("glowgrid: output raw:-: the reader went away; this output has ended\n"), 1) << errors.text();
}

// Not a FIFO: a device or a file is written at once, with no reader to wait for.
TEST(output_faults, a_raw_device_or_file_is_written_not_waited_for) {
    const std::string file = "/tmp/raw_state_" + std::to_string(getpid());
    for (const std::string& target : {std::string("/dev/null"), file}) {
        output_set set;
        std::string why;
        ASSERT_TRUE(set.update({settings_of("raw:" + target)}, why)) << why;
        EXPECT_EQ(set.status()[0].state, "sending") << target;
        int tick = 0;
        ASSERT_TRUE(play_until(set, tick, [&] { return set.status()[0].packets_sent >= 3; })) << target;
        EXPECT_EQ(set.status()[0].state, "sending") << target;
    }
    unlink(file.c_str());
}

// A file or a device takes frames from the start: only a FIFO waits for a reader.
TEST(output_faults, a_raw_file_gets_576_bytes_per_frame) {
    const std::string file = "/tmp/raw_file_" + std::to_string(getpid());
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("raw:" + file), settings_of("raw:/dev/null")}, why)) << why;
    for (const glowgrid::output_status& s : set.status()) EXPECT_EQ(s.state, "sending") << s.name;
    int tick = 0;
    ASSERT_TRUE(play_until(set, tick, [&] { return set.status()[0].packets_sent >= 5 && set.status()[1].packets_sent >= 5; }));
    for (const glowgrid::output_status& s : set.status()) {
        EXPECT_EQ(s.state, "sending") << s.name;
        EXPECT_EQ(s.errors, 0u) << s.name;
    }
    set.close_all();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_size % 576, 0);
    EXPECT_GE(info.st_size, 5 * 576);
    unlink(file.c_str());
}

// send=changes: a picture that stays is sent once and then repeated about once a second
// (within a second by the schedule, send_schedule_test; here as a receiver sees it on a
// busy machine), as receivers that time out need; a new picture goes out at once.
TEST(output_sending, only_changed_frames_and_a_repeat_each_second_with_send_changes) {
    ddp_receiver receiver(4048);
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update({settings_of("ddp://127.0.0.1?send=changes&channels=1")}, why)) << why;
    const show::panel_frame still = test_panel(1);
    std::vector<clock::time_point> arrivals;
    int handed = 0;
    const auto until = clock::now() + 20s;
    while (arrivals.size() < 3 && clock::now() < until) {
        glowgrid::frame shown{still, static_cast<std::uint64_t>(++handed), true, false, {}};
        set.consume(shown);
        if (receiver.frame(43ms)) arrivals.push_back(clock::now());
    }
    ASSERT_EQ(arrivals.size(), 3u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i] - arrivals[i - 1]);
        EXPECT_GE(gap.count(), 800) << "repeat " << i;
        EXPECT_LE(gap.count(), 1500) << "repeat " << i;
    }
    EXPECT_GE(handed, 40); // two seconds of ticks for three frames
    const show::panel_frame moved = test_panel(2);
    glowgrid::frame shown{moved, static_cast<std::uint64_t>(++handed), true, false, {}};
    set.consume(shown);
    const auto got = receiver.frame(2s);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[1], glowgrid::level_curve(2.8, 100)[moved[1]]);
}

// A reload keeps an unchanged output (its counters go on), opens a new one and closes a
// removed one; a reload that cannot open everything changes nothing.
TEST(output_set, an_update_keeps_unchanged_outputs_and_changes_nothing_when_one_cannot_open) {
    output_set set;
    std::string why;
    const output_settings a = settings_of("ddp://127.0.0.1:5001");
    const output_settings b = settings_of("ddp://127.0.0.1:5002");
    const output_settings c = settings_of("artnet://127.0.0.1:5003");
    // Bound sockets take the datagrams, so no send is refused.
    udp_socket sink_a(5001);
    udp_socket sink_b(5002);
    udp_socket sink_c(5003);
    ASSERT_TRUE(set.update({a, b}, why)) << why;
    int tick = 0;
    ASSERT_TRUE(play_until(set, tick, [&] { return tick == 3; }));
    ASSERT_TRUE(set.update({b, c}, why)) << why;
    auto status = set.status();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].name, "ddp://127.0.0.1:5002");
    EXPECT_EQ(status[0].packets_sent, 6u); // two packets a frame, three frames so far
    EXPECT_EQ(status[0].errors, 0u);
    EXPECT_EQ(status[1].name, "artnet://127.0.0.1:5003");
    EXPECT_EQ(status[1].packets_sent, 0u);

    output_settings bad = settings_of("ddp://127.0.0.1:5004");
    bad.wiring.map_file = "/no/such/map";
    EXPECT_FALSE(set.update({a, bad}, why));
    EXPECT_EQ(why, "parameter map: cannot read '/no/such/map'");
    status = set.status();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].name, "ddp://127.0.0.1:5002");
    EXPECT_EQ(status[1].name, "artnet://127.0.0.1:5003");
    set.close_all();
    EXPECT_TRUE(set.empty());
}

// A map file's text: 24 lines of 24 LED numbers, position i driving LED led_of(i).
template <typename led_of_position>
std::string map_text(led_of_position led_of) {
    std::string text = "# a test's map\n";
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 24; ++column) text += std::to_string(led_of(24 * row + column)) + " ";
        text += "\n";
    }
    return text;
}

// A reload reads the map files again: an output whose map was edited is opened anew and
// sends through the new map, one whose map stayed goes on as it was (its counters too).
TEST(output_set, an_update_reads_map_files_again_and_reopens_an_output_whose_map_changed) {
    const std::string folder = "/tmp/output_maps_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string edited = folder + "/edited.map";
    const std::string kept = folder + "/kept.map";
    std::ofstream(edited) << map_text([](int i) { return i; });
    std::ofstream(kept) << map_text([](int i) { return i; });
    ddp_receiver receiver(5201);
    udp_socket sink(5202);
    const std::vector<output_settings> wanted = {settings_of("ddp://127.0.0.1:5201?channels=1&map=" + edited),
                                                 settings_of("ddp://127.0.0.1:5202?channels=1&map=" + kept)};
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update(wanted, why)) << why;
    const auto curve = glowgrid::level_curve(2.8, 100);
    int tick = 0;
    std::optional<bytes> got;
    ASSERT_TRUE(play_until(set, tick, [&] { return (got = receiver.frame(5ms)).has_value(); }));
    // The panel play_until handed on last is test_panel(tick - 1).
    ASSERT_EQ(got->size(), 576u);
    EXPECT_EQ((*got)[0], curve[test_panel(tick - 1)[0]]);
    EXPECT_EQ((*got)[575], curve[test_panel(tick - 1)[575]]);
    const std::uint64_t kept_packets = set.status()[1].packets_sent;

    // The same settings, but the map now runs backwards.
    std::ofstream(edited, std::ios::trunc) << map_text([](int i) { return 575 - i; });
    ASSERT_TRUE(set.update(wanted, why)) << why;
    const auto status = set.status();
    EXPECT_EQ(status[0].packets_sent, 0u) << "the output with the edited map was kept";
    EXPECT_GE(status[1].packets_sent, kept_packets) << "the output whose map stayed was opened anew";
    while (receiver.frame(0ms)) {
    }
    ASSERT_TRUE(play_until(set, tick, [&] { return (got = receiver.frame(5ms)).has_value(); }));
    EXPECT_EQ((*got)[575], curve[test_panel(tick - 1)[0]]);
    EXPECT_EQ((*got)[0], curve[test_panel(tick - 1)[575]]);

    // A map broken since is found now, and the set stays as it was.
    std::ofstream(edited, std::ios::trunc) << "1 2 3\n";
    EXPECT_FALSE(set.update(wanted, why));
    EXPECT_EQ(why, "parameter map: " + edited + ": map line 1: 3 numbers; allowed: 24 per line");
    EXPECT_EQ(set.status().size(), 2u);
    std::filesystem::remove_all(folder);
}

// Outputs that would take the descriptors the show needs for its own files are refused,
// the first of them by name, and the running set goes on as it was; with room, the same
// update opens them all. Here this process may open only 40 more than it has open and
// the show keeps.
TEST(output_set, outputs_that_would_leave_the_show_too_few_descriptors_are_refused_and_the_set_stays) {
    // Raw outputs to files hold a descriptor each (network outputs share a few sockets).
    const std::string folder = "/tmp/output_descriptors_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::vector<output_settings> few;
    std::vector<output_settings> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(settings_of("raw:" + folder + "/" + std::to_string(i) + ".raw"));
        if (i < 10) few.push_back(many.back());
    }
    output_set set;
    std::string why;
    ASSERT_TRUE(set.update(few, why)) << why;
    const auto open_now = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()) - 1;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(open_now + glowgrid::descriptors_kept_for_the_show + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool refused = !set.update(many, why);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(refused);
    // Which output is the first too many depends on when the writers have opened their
    // files; it is named, with the rest after it.
    EXPECT_TRUE(why.starts_with("cannot open output raw:" + folder + "/")) << why;
    EXPECT_NE(why.find(" new ones after it): only "), std::string::npos) << why;
    EXPECT_NE(why.find(" descriptors are free for outputs (glowgrid may open "), std::string::npos) << why;
    EXPECT_NE(why.find("raise the limit (LimitNOFILE="), std::string::npos) << why;
    const auto status = set.status();
    ASSERT_EQ(status.size(), 10u);
    for (std::size_t i = 0; i < status.size(); ++i) EXPECT_EQ(status[i].name, few[i].url);
    ASSERT_TRUE(set.update(many, why)) << why;
    EXPECT_EQ(set.status().size(), 100u);
    set.close_all();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace output_tests
