// The outputs to LEDs wired to this machine, in this process: their URLs; the byte
// streams of every SPI chip written to a file and read back by the datasheets' rules;
// Adalight and TPM2 frames read from a pseudo-terminal; a port that goes away and comes
// back; a reader that stops reading; devices that are not there.
#include "led_wire_decoders.h"
#include "network_support.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>

#include <filesystem>

namespace output_tests {
namespace {

using namespace std::chrono_literals;
using glowgrid::serial_framing;

// A folder of the test's own, removed at the end.
class scratch_folder {
public:
    explicit scratch_folder(const std::string& name) : path_("/tmp/wired_" + name + "_" + std::to_string(getpid())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~scratch_folder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::unique_ptr<glowgrid::output> open_url(const std::string& url) {
    glowgrid::output_settings settings;
    std::string why;
    if (!glowgrid::parse_output_url(url, settings, why)) throw std::runtime_error(why);
    auto out = glowgrid::open_output(settings, why);
    if (!out) throw std::runtime_error(why);
    return out;
}

wire_bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return wire_bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// test_panel(k) with k written into its first two positions, so frames up to 4096 apart differ.
show::panel_frame numbered_panel(int k) {
    show::panel_frame panel = test_panel(k);
    panel[0] = static_cast<std::uint8_t>(k % 64);
    panel[1] = static_cast<std::uint8_t>(k / 64 % 64);
    return panel;
}

TEST(wired_outputs, urls_are_checked_with_one_line_naming_what_is_allowed) {
    const struct {
        std::string url;
        std::string refusal; // empty: accepted
    } cases[] = {
        {"spi:/dev/spidev0.0?chip=ws2812&tiles=3x3&zigzag=yes&colour=white&order=grb", ""},
        {"spi:/dev/spidev0.0?chip=sk6812-rgbw&speed=4000000", ""},
        {"serial:/dev/ttyUSB0?protocol=tpm2&baud=2000000&channels=1", ""},
        {"serial:/dev/ttyACM0", ""},
        {"spi:/dev/spidev0.0", "output 'spi:/dev/spidev0.0' needs the strip's chip, as in ?chip=ws2812; allowed: "
                               "apa102, sk9822, ws2812, sk6812, sk6812-rgbw or ws2801"},
        {"spi:?chip=ws2812", "output 'spi:?chip=ws2812' needs a device after 'spi:', as in "
                             "spi:/dev/spidev0.0?chip=ws2812"},
        {"spi:/dev/spidev0.0?chip=ws2811",
         "parameter chip is 'ws2811'; allowed: apa102, sk9822, ws2812, sk6812, sk6812-rgbw or ws2801"},
        {"spi:/dev/spidev0.0?chip=ws2812&speed=8000000",
         "parameter speed is 8000000; allowed: 2200000 to 3000000 Hz for ws2812 (default 2400000)"},
        {"spi:/dev/spidev0.0?chip=sk6812&speed=2400000",
         "parameter speed is 2400000; allowed: 2700000 to 4000000 Hz for sk6812 (default 3200000)"},
        {"spi:/dev/spidev0.0?chip=apa102&channels=1",
         "parameter channels is 1; an LED chip takes a colour, 3 channels (a single-colour board: leave channels "
         "out, colour=white)"},
        {"spi:/dev/spidev0.0?chip=apa102&baud=9600", "parameters protocol and baud are for serial: outputs"},
        {"serial:/dev/ttyUSB0?chip=ws2812", "parameters chip and speed are for spi: outputs"},
        {"ddp://board?speed=1000000", "parameters chip and speed are for spi: outputs"},
        {"serial:/dev/ttyUSB0?universe=2",
         "parameters universe and universe-size are for e131:// and artnet://; serial: has none"},
        {"spi:/dev/spidev0.0?chip=ws2812&sync=yes", "parameter sync is for e131:// and artnet://; spi: has none"},
        {"serial:/dev/ttyUSB0?priority=50", "parameters priority, source, cid and cid-file are E1.31's; allowed only "
                                            "with e131://"},
        {"serial:/dev/ttyUSB0?protocol=dmx", "parameter protocol is 'dmx'; allowed: adalight or tpm2"},
        {"serial:/dev/ttyUSB0?baud=100", "parameter baud is '100'; allowed: a whole number from 300 to 4000000"},
        {"serial:/dev/ttyUSB0?channels=1", "parameter channels is 1; Adalight takes a colour per LED, 3 channels (a "
                                           "single-colour board: leave channels out, colour=white)"},
    };
    for (const auto& c : cases) {
        glowgrid::output_settings s;
        std::string why;
        EXPECT_EQ(glowgrid::parse_output_url(c.url, s, why), c.refusal.empty()) << c.url;
        if (!c.refusal.empty()) {
            EXPECT_EQ(why, c.refusal) << c.url;
        }
    }
}

// Every chip's stream, read back by its datasheet's rules, lights each LED as the
// wiring, the curve, the colour and the order say; speeds at the edges of what a chip
// allows still give its timing.
TEST(wired_outputs, every_chips_stream_decodes_to_the_panel_through_the_wiring) {
    enum class reader { apa102, sk9822, one_wire, ws2801 };
    const struct {
        std::string query;
        reader read;
        int speed_hz;
        one_wire_chip chip;
    } cases[] = {
        {"chip=apa102&tiles=3x3&zigzag=yes&colour=ff8000", reader::apa102, 0, {}},
        {"chip=sk9822&colour=ff8020&order=bgr&first=bottom-right", reader::sk9822, 0, {}},
        {"chip=ws2812&colour=ff8020&rotate=90", reader::one_wire, 2'400'000, ws2812_datasheet},
        {"chip=ws2812&speed=2200000&colour=20ff80", reader::one_wire, 2'200'000, ws2812_datasheet},
        {"chip=ws2812&speed=3000000&colour=2080ff&order=grb", reader::one_wire, 3'000'000, ws2812_datasheet},
        {"chip=sk6812&colour=ff8020&tiles=2x3", reader::one_wire, 3'200'000, sk6812_datasheet},
        {"chip=sk6812&speed=4000000&colour=ff8020", reader::one_wire, 4'000'000, sk6812_datasheet},
        {"chip=sk6812-rgbw&colour=ffc080&speed=2700000", reader::one_wire, 2'700'000, sk6812_rgbw_datasheet},
        {"chip=ws2801&colour=ff8020&brightness=50&gamma=2.2", reader::ws2801, 0, {}},
    };
    for (const auto& c : cases) {
        scratch_folder folder("chips");
        const std::string url = "spi:" + folder.file("bus") + "?" + c.query;
        const auto out = open_url(url);
        const auto decoded = [&]() -> std::optional<wire_frames> {
            const wire_bytes stream = file_bytes(folder.file("bus"));
            switch (c.read) {
            case reader::apa102: return decode_apa102(stream, 576, false);
            case reader::sk9822: return decode_apa102(stream, 576, true);
            case reader::one_wire: return decode_one_wire(stream, 576, c.speed_hz, c.chip);
            case reader::ws2801: return decode_ws2801(stream, 576);
            }
            return std::nullopt;
        };
        for (int k = 0; k < 3; ++k) {
            hand_over(*out, test_panel(k), static_cast<std::uint64_t>(k) + 1);
            ASSERT_TRUE(test_support::poll_until([&] {
                const auto frames = decoded();
                return frames && frames->size() == static_cast<std::size_t>(k) + 1;
            })) << url << ": frame " << k << " never decoded";
            const auto frames = decoded();
            EXPECT_EQ(frames->back(), expected_colours(url, test_panel(k))) << url << ": frame " << k;
        }
        EXPECT_EQ(out->status().state, "sending") << url;
        EXPECT_EQ(out->status().errors, 0u) << url;
    }
}

// A pseudo-terminal pair whose other end a serial output opens through a link, so the
// port can go away and come back at the same path.
class pty_port {
public:
    explicit pty_port(const std::string& link) : link_(link) { make(); }
    ~pty_port() {
        if (master_ >= 0) close(master_);
    }

    // The board is unplugged: the port's device goes.
    void unplug() {
        close(master_);
        master_ = -1;
    }
    // A board is plugged in again: a new port, the link moved to it.
    void plug_in() { make(); }

    // Reads what has come, at most `wait` for the first bytes.
    void read_into(wire_bytes& got, std::chrono::milliseconds wait) const {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) return;
            got.insert(got.end(), chunk, chunk + n);
        }
    }
    int waiting_bytes() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }

private:
    void make() {
        int other = -1;
        char name[256] = "";
        if (openpty(&master_, &other, name, nullptr, nullptr) != 0) throw std::runtime_error("no pseudo-terminal");
        close(other);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        std::filesystem::remove(link_ + ".new");
        std::filesystem::create_symlink(name, link_ + ".new");
        std::filesystem::rename(link_ + ".new", link_);
    }

    std::string link_;
    int master_ = -1;
};

// The frames read from the port so far, handing the output frame after frame meanwhile.
struct serial_reader {
    const pty_port& port;
    serial_framing framing;
    wire_bytes pending;
    wire_frames frames;
    bool broken = false;

    void read(std::chrono::milliseconds wait) {
        port.read_into(pending, wait);
        const auto taken = take_serial_frames(pending, framing);
        if (!taken) broken = true;
        if (taken) frames.insert(frames.end(), taken->begin(), taken->end());
    }
};

TEST(wired_outputs, adalight_and_tpm2_frames_from_a_pseudo_terminal_are_the_panel_through_the_wiring) {
    const struct {
        std::string query;
        serial_framing framing;
    } cases[] = {
        {"protocol=adalight&baud=2000000&tiles=3x3&zigzag=yes&colour=ff8020", serial_framing::adalight},
        {"protocol=tpm2&baud=1000000&order=grb&colour=ff8020&rotate=180", serial_framing::tpm2},
        {"protocol=tpm2&baud=921600&colour=ff8020&channels=1", serial_framing::tpm2},
    };
    for (const auto& c : cases) {
        scratch_folder folder("serial");
        pty_port port(folder.file("port"));
        const std::string url = "serial:" + folder.file("port") + "?" + c.query;
        const auto out = open_url(url);
        serial_reader reader{port, c.framing, {}, {}};
        for (int k = 0; k < 3; ++k) {
            hand_over(*out, test_panel(k), static_cast<std::uint64_t>(k) + 1);
            ASSERT_TRUE(test_support::poll_until([&] {
                reader.read(10ms);
                return reader.frames.size() > static_cast<std::size_t>(k) || reader.broken;
            })) << url;
            ASSERT_FALSE(reader.broken) << url;
            // One channel per LED: a single-colour board, the value alone.
            wire_bytes expected = expected_colours(url, test_panel(k));
            if (url.ends_with("channels=1")) {
                glowgrid::output_settings s;
                std::string why;
                glowgrid::parse_output_url(url, s, why);
                const auto map = glowgrid::wiring_from_settings(s.wiring);
                const auto curve = glowgrid::level_curve(s.gamma, s.brightness);
                expected.assign(576, 0);
                for (std::size_t i = 0; i < 576; ++i) expected[static_cast<std::size_t>(map.led[i])] = curve[test_panel(k)[i]];
            }
            EXPECT_EQ(reader.frames.back(), expected) << url << ": frame " << k;
        }
    }
}

// Handing frames one after the other, each a millisecond apart, until `done` holds.
template <typename Done>
bool hand_until(glowgrid::output& out, int& k, Done done, std::chrono::milliseconds deadline = 30s) {
    return test_support::poll_until(
        [&] {
            hand_over(out, numbered_panel(k), static_cast<std::uint64_t>(k) + 1);
            ++k;
            return done();
        },
        deadline);
}

TEST(wired_outputs, a_port_that_goes_away_is_one_line_and_the_output_comes_back_with_it) {
    stderr_capture said;
    scratch_folder folder("unplugged");
    pty_port port(folder.file("port"));
    const std::string url = "serial:" + folder.file("port") + "?protocol=adalight&baud=2000000";
    const auto out = open_url(url);
    serial_reader reader{port, serial_framing::adalight, {}, {}};
    int k = 0;
    ASSERT_TRUE(hand_until(*out, k, [&] {
        reader.read(0ms);
        return !reader.frames.empty();
    }));
    port.unplug();
    const std::string gone = "glowgrid: output " + url + ": " + folder.file("port") +
                             " went away (Input/output error); glowgrid opens it again when it comes back\n";
    ASSERT_TRUE(hand_until(*out, k, [&] { return said.count(gone) == 1; })) << said.text();
    port.plug_in();
    reader.frames.clear();
    reader.pending.clear();
    ASSERT_TRUE(hand_until(*out, k, [&] {
        reader.read(0ms);
        return !reader.frames.empty() && said.count("sending again") == 1;
    })) << said.text();
    EXPECT_FALSE(reader.broken);
    EXPECT_EQ(out->status().state, "sending");
    out->close();
    EXPECT_EQ(said.text(), gone + "glowgrid: output " + url + ": sending again\n");
}

// Frames that find the port still busy are left out, not kept: a reader that stops
// reading gets, once it reads again, what the port held and then the newest frame.
TEST(wired_outputs, a_reader_that_stops_reading_gets_the_newest_frame_not_every_frame_since) {
    scratch_folder folder("stalled");
    pty_port port(folder.file("port"));
    const std::string url = "serial:" + folder.file("port") + "?protocol=adalight&baud=2000000";
    const auto out = open_url(url);
    int k = 0;
    // Frames pile up unread in the port, until it holds no more (some 13 KiB of a
    // pseudo-terminal, 4 KiB of them readable at once) and takes nothing for a while.
    ASSERT_TRUE(hand_until(*out, k, [&] { return port.waiting_bytes() >= 2048; }));
    const int unread_from = k;
    ASSERT_TRUE(hand_until(*out, k, [&] { return k >= unread_from + 200; }));
    const int last = k - 1;
    const wire_bytes newest = expected_colours(url, numbered_panel(last));
    serial_reader reader{port, serial_framing::adalight, {}, {}};
    ASSERT_TRUE(test_support::poll_until([&] {
        reader.read(10ms);
        return reader.broken || (!reader.frames.empty() && reader.frames.back() == newest);
    })) << "the newest frame never came";
    ASSERT_FALSE(reader.broken);
    // A port holds at most 64 KiB; every frame read is whole and came in order.
    EXPECT_LE(reader.frames.size(), 65536u / 1734 + 2);
    EXPECT_LT(out->status().packets_sent, static_cast<std::uint64_t>(k));
    int previous = -1;
    for (const wire_bytes& frame : reader.frames) {
        int found = -1;
        for (int i = previous + 1; i <= last && found < 0; ++i)
            if (frame == expected_colours(url, numbered_panel(i))) found = i;
        EXPECT_GT(found, previous) << "a frame out of order or not handed";
        previous = found;
    }
}

TEST(wired_outputs, a_device_that_is_not_there_is_one_line_saying_what_to_do_and_frames_go_on) {
    const struct {
        std::string url;
        std::string line;
    } cases[] = {
        {"spi:/dev/spidev9.9?chip=ws2812",
         "/dev/spidev9.9 does not exist: enable SPI (dtparam=spi=on in /boot/firmware/config.txt, or sudo "
         "raspi-config, Interface Options, SPI) and reboot; glowgrid keeps trying\n"},
        {"serial:/dev/ttyUSB99?protocol=tpm2&baud=1000000",
         "/dev/ttyUSB99 does not exist: plug the board in, or name its port (ls /dev/serial/by-id); glowgrid keeps "
         "trying\n"},
        {"spi:/no/such/folder/bus?chip=apa102", "/no/such/folder/bus does not exist; glowgrid keeps trying\n"},
    };
    for (const auto& c : cases) {
        stderr_capture said;
        const auto out = open_url(c.url);
        int k = 0;
        const std::string line = "glowgrid: output " + c.url + ": " + c.line;
        ASSERT_TRUE(hand_until(*out, k, [&] { return said.count(line) == 1; })) << said.text();
        // Tried again every second, said once.
        ASSERT_TRUE(hand_until(*out, k, [&] { return out->status().errors >= 3; }));
        EXPECT_EQ(said.text(), line);
        EXPECT_EQ(out->status().state, c.line.substr(0, c.line.size() - 1));
        out->close();
    }
}

} // namespace
} // namespace output_tests
