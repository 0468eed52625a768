// glowgrid itself driving LEDs wired to the machine: the stream of WS2812 tiles on a
// file in place of the SPI device and TPM2 frames through a pseudo-terminal, each read
// back by the datasheet's and the framing's rules and matched tick by tick with the
// --dump of the same stretch of the show; the example config of the README's Raspberry
// Pi section, checked by glowgrid.
#include "frame_matcher.h"
#include "led_wire_decoders.h"
#include "network_support.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

namespace output_tests {
namespace {

using namespace std::chrono_literals;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(glowgrid_wired, ws2812_tiles_on_spi_and_tpm2_on_a_serial_port_show_what_the_dump_has) {
    const std::string folder = "/tmp/glowgrid_wired_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test_support::spawn_options in_run;
    in_run.working_directory = SHOW_RUN_DIR;
    ASSERT_EQ(test_support::run({GLOWGRID_PATH, "--dump", folder + "/dump", "--seconds", "30"}, in_run, 120s).status,
              0);
    const std::string dumped = file_text(folder + "/dump");
    ASSERT_EQ(dumped.size() % 576, 0u);

    const std::string spi_url = "spi:" + folder + "/bus?chip=ws2812&tiles=3x3&zigzag=yes&colour=white";
    const std::string serial_url = "serial:" + folder + "/port?protocol=tpm2&baud=2000000&rotate=90";
    std::vector<wire_bytes> spi_reference;
    std::vector<wire_bytes> serial_reference;
    for (std::size_t at = 0; at < dumped.size(); at += 576) {
        show::panel_frame panel{};
        std::copy_n(dumped.begin() + static_cast<std::ptrdiff_t>(at), 576, panel.begin());
        spi_reference.push_back(expected_colours(spi_url, panel));
        serial_reference.push_back(expected_colours(serial_url, panel));
    }

    int master = -1;
    int other = -1;
    char name[256] = "";
    ASSERT_EQ(openpty(&master, &other, name, nullptr, nullptr), 0);
    close(other);
    std::filesystem::create_symlink(name, folder + "/port");

    test_support::spawn_options o;
    o.working_directory = SHOW_RUN_DIR;
    o.stderr_file = folder + "/stderr";
    test_support::child glowgrid =
        test_support::spawn({GLOWGRID_PATH, "--headless", "--output", spi_url, "--output", serial_url}, o);
    // Both boards take some 100 ticks of the show (the SPI stream is read when it is whole).
    frame_matcher serial{serial_reference};
    wire_bytes pending;
    bool broken = false;
    const auto enough = [&] {
        std::uint8_t chunk[65536];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) pending.insert(pending.end(), chunk, chunk + n);
        const auto frames = take_serial_frames(pending, glowgrid::serial_framing::tpm2);
        if (!frames) broken = true;
        for (const wire_bytes& frame : frames.value_or(wire_frames{})) serial.take(frame);
        std::error_code none;
        return broken || (serial.next >= 100 && std::filesystem::file_size(folder + "/bus", none) >= 100 * 5274);
    };
    fcntl(master, F_SETFL, O_NONBLOCK);
    const bool got_enough = test_support::poll_until(enough, 60s);
    kill(glowgrid.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    close(master);
    ASSERT_TRUE(got_enough) << "the serial board matched " << serial.next << " ticks";
    ASSERT_FALSE(broken);
    EXPECT_EQ(serial.unmatched, 0);
    EXPECT_EQ(serial.leading, 0);

    // The SPI stream ends where glowgrid stopped, perhaps in a frame: the whole ones count.
    wire_bytes stream;
    for (const char c : file_text(folder + "/bus")) stream.push_back(static_cast<std::uint8_t>(c));
    stream.resize(stream.size() / 5274 * 5274);
    const auto frames = decode_one_wire(stream, 576, 2'400'000, ws2812_datasheet);
    ASSERT_TRUE(frames) << "the SPI stream breaks the WS2812's rules";
    frame_matcher spi{spi_reference};
    for (const wire_bytes& frame : *frames) spi.take(frame);
    EXPECT_GE(spi.next, 100u);
    EXPECT_EQ(spi.unmatched, 0);
    EXPECT_EQ(spi.leading, 0);
    // Nothing said, but for the sanitizer's note on the show's coroutine stack.
    std::istringstream said(file_text(folder + "/stderr"));
    for (std::string line; std::getline(said, line);)
        EXPECT_NE(line.find("WARNING: ASan doesn't fully support makecontext"), std::string::npos) << line;
    std::filesystem::remove_all(folder);
}

TEST(glowgrid_wired, the_example_config_of_a_pi_with_ws2812_tiles_is_fine) {
    const std::string config = std::string(SHOW_SOURCE_DIR) + "/docs/raspberry_pi.toml";
    const std::string errors = "/tmp/glowgrid_pi_config_" + std::to_string(getpid());
    test_support::spawn_options o;
    o.working_directory = SHOW_RUN_DIR;
    o.stderr_file = errors;
    o.capture_stdout = true;
    test_support::child glowgrid = test_support::spawn({GLOWGRID_PATH, "--check", "--config", config}, o);
    line_reader lines(glowgrid.stdout_fd);
    EXPECT_EQ(lines.next(30s), config + ": fine, 1 output, 0 scheduled periods");
    EXPECT_EQ(test_support::wait_for(glowgrid, 30s), 0);
    EXPECT_EQ(file_text(errors), "");
    unlink(errors.c_str());
}

} // namespace
} // namespace output_tests
