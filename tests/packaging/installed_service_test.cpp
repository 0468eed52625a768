// The installed glowgrid as the service runs it: installed into a temporary DESTDIR,
// started from a working directory of its own with a config file, it sends to loopback
// receivers, takes a changed config on SIGHUP, refuses a broken one while the old outputs
// go on, and on SIGTERM sends a dark frame and E1.31's stream-terminated packets, then
// exits with status 0. Runs in a network namespace of its own.
#include "sim/outputs/network_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace output_tests;
using namespace std::chrono_literals;

constexpr int e131_port = 5568;
constexpr int first_ddp_port = 4048;
constexpr int second_ddp_port = 4049;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) {
    // Written beside and renamed, so glowgrid never reads half a file.
    const fs::path partial = path.string() + ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    fs::rename(partial, path);
}

// E1.31 data packets: the framing layer's options (byte 112) and universe (113..114).
bool e131_terminated(const bytes& packet) { return packet.size() > 114 && (packet[112] & 0x40) != 0; }

// Polls `ready` every 20 ms until it holds or the deadline passes.
template <typename F>
bool eventually(F ready, std::chrono::milliseconds deadline = 20s) {
    const auto until = clock::now() + deadline;
    while (clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// Where systemd would listen for a Type=notify service: a datagram socket of the test's
// own, named by NOTIFY_SOCKET; everything the service told it so far, in order.
class notify_listener {
public:
    explicit notify_listener(const fs::path& path) : path_(path.string()) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path_.copy(a.sun_path, sizeof a.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot bind");
    }
    ~notify_listener() { close(fd_); }
    const std::string& path() const { return path_; }
    const std::string& told() {
        char text[4096];
        ssize_t n = 0;
        while ((n = recv(fd_, text, sizeof text, MSG_DONTWAIT)) > 0) told_ += std::string(text, static_cast<std::size_t>(n)) + "|";
        return told_;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::string told_;
};

class installed_service : public ::testing::Test {
protected:
    void SetUp() override {
        stage_ = fs::temp_directory_path() / ("glowgrid-service-" + std::to_string(getpid()));
        fs::remove_all(stage_);
        fs::create_directories(stage_ / "elsewhere");
        test_support::spawn_options install;
        install.environment = {{"DESTDIR", (stage_ / "root").string()}};
        const test_support::run_result installed = test_support::run({"cmake", "--install", BUILD_DIR}, install, 120s);
        ASSERT_EQ(installed.status, 0) << installed.out;
        program_ = (stage_ / "root" / INSTALL_PREFIX_RELATIVE / "bin" / "glowgrid").string();
        ASSERT_TRUE(fs::exists(program_)) << program_;
    }
    void TearDown() override {
        if (running_.pid > 0) {
            kill(running_.pid, SIGKILL);
            test_support::wait_for(running_, 10s);
        }
        fs::remove_all(stage_);
    }

    // A config: E1.31 with a source id kept in the stage, and DDP to each port given.
    std::string config(std::initializer_list<int> ddp_ports) const {
        std::string text = "blank_on_stop = true\n\n[[output]]\nurl = \"e131://127.0.0.1\"\nuniverse = 1\n"
                           "cid-file = \"cid\"\n";
        for (const int port : ddp_ports)
            text += "\n[[output]]\nurl = \"ddp://127.0.0.1:" + std::to_string(port) + "\"\nchannels = 1\n";
        return text;
    }

    std::string said() const { return read_text(stage_ / "said.txt"); }

    fs::path stage_;
    std::string program_;
    test_support::child running_;
};

// Whether the socket gets a datagram within `wait`; the datagrams waiting are read away.
bool receives(udp_socket& socket, std::chrono::milliseconds wait) {
    bool got = socket.receive(wait).has_value();
    while (got && socket.receive(0ms)) {
    }
    return got;
}

TEST_F(installed_service, plays_from_anywhere_reloads_on_sighup_and_says_goodbye_on_sigterm) {
    udp_socket e131(e131_port);
    ddp_receiver first(first_ddp_port);
    ddp_receiver second(second_ddp_port);
    const fs::path file = stage_ / "elsewhere" / "board.toml";
    write_text(file, config({first_ddp_port}));

    // From a folder holding nothing of glowgrid's, with the config named relative to it.
    notify_listener systemd(stage_ / "notify");
    test_support::spawn_options elsewhere;
    elsewhere.environment = {{"NOTIFY_SOCKET", systemd.path()}};
    elsewhere.working_directory = (stage_ / "elsewhere").string();
    elsewhere.stderr_file = (stage_ / "said.txt").string();
    running_ = test_support::spawn({program_, "--headless", "--config", "board.toml"}, elsewhere);
    ASSERT_TRUE(first.frame(20s)) << said();
    ASSERT_TRUE(receives(e131, 5s)) << said();
    EXPECT_TRUE(fs::exists(stage_ / "elsewhere" / "cid")) << "the source id is kept beside the config file";
    EXPECT_TRUE(eventually([&] { return systemd.told().find("READY=1") != std::string::npos; })) << systemd.told();

    // A changed config: the first DDP output closes, a second opens, E1.31 goes on.
    write_text(file, config({second_ddp_port}));
    ASSERT_EQ(kill(running_.pid, SIGHUP), 0);
    ASSERT_TRUE(second.frame(20s)) << said();
    ASSERT_TRUE(eventually([&] { return said().find("glowgrid: reloaded ") != std::string::npos; })) << said();
    while (first.frame(0ms)) {
    }
    EXPECT_FALSE(first.frame(500ms)) << "the output the new config dropped still sends";
    EXPECT_TRUE(receives(e131, 5s));
    EXPECT_NE(systemd.told().find("RELOADING=1"), std::string::npos) << systemd.told();

    // A broken config is refused in one line; the running outputs go on.
    write_text(file, config({second_ddp_port}) + "brightnes = 3\n");
    ASSERT_EQ(kill(running_.pid, SIGHUP), 0);
    ASSERT_TRUE(eventually([&] { return said().find("glowgrid: reload refused") != std::string::npos; })) << said();
    const std::string refusal = said().substr(said().find("glowgrid: reload refused"));
    EXPECT_EQ(refusal.find('\n'), refusal.size() - 1) << refusal;
    EXPECT_NE(refusal.find(file.string() + ":"), std::string::npos) << refusal;
    EXPECT_TRUE(second.frame(5s));
    EXPECT_TRUE(receives(e131, 5s));
    EXPECT_EQ(kill(running_.pid, 0), 0) << "glowgrid ended after a broken config";

    // SIGTERM: a dark frame to each output, E1.31's goodbye, status 0.
    ASSERT_EQ(kill(running_.pid, SIGTERM), 0);
    const std::optional<int> status = test_support::wait_for(running_, 20s);
    running_ = {};
    ASSERT_TRUE(status.has_value()) << "glowgrid did not stop on SIGTERM";
    EXPECT_EQ(*status, 0) << said();
    std::optional<bytes> last;
    while (auto f = second.frame(200ms)) last = f;
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::all_of(last->begin(), last->end(), [](std::uint8_t v) { return v == 0; }))
        << "the last DDP frame is not dark";
    int terminated = 0;
    while (auto packet = e131.receive(200ms)) terminated += e131_terminated(*packet) ? 1 : 0;
    EXPECT_GE(terminated, 1) << "no stream-terminated packet";
    EXPECT_NE(systemd.told().find("STOPPING=1"), std::string::npos) << systemd.told();
}

} // namespace
