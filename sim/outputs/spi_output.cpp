/*
 * Drives LED chips over spidev, or writes the same encoded bytes to a path that is not an SPI
 * device. open_spi_output() loads the wiring and gives a spi_link to the shared device output. The
 * link's open_device() decides which kind of path it has and records that in spi_ and piece_.
 * send() relies on both, so it needs a descriptor from the latest successful open_device().
 */
#include "outputs/spi_output.h"

#include "outputs/device_output.h"
#include "outputs/led_chips.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace glowgrid {
namespace {

constexpr std::string_view enable_spi =
    "enable SPI (dtparam=spi=on in /boot/firmware/config.txt, or sudo raspi-config, Interface Options, SPI) and "
    "reboot";

// The most bytes spidev takes in one transfer (its bufsiz, 4096 unless set), or 0 when
// the module does not say.
std::size_t spidev_buffer() {
    std::ifstream in("/sys/module/spidev/parameters/bufsiz");
    std::size_t size = 0;
    return in >> size ? size : 0;
}

class spi_link final : public device_link {
public:
    // settings.chip must hold a value, as it is dereferenced here. A speed_hz of 0 selects the
    // chip's default clock.
    spi_link(const output_settings& settings, int led_count)
        : path_(settings.device), chip_(*settings.chip),
          speed_hz_(settings.speed_hz != 0 ? settings.speed_hz : default_speed_hz(*settings.chip)),
          encoder_(chip_, speed_hz_, led_count) {}

    std::size_t frame_size() const override { return encoder_.frame_size(); }

    void encode(std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) const override {
        encoder_.encode(channels, out);
    }

    int open_device(std::string& fault) override {
        const bool device = is_char_device(path_);
        const std::string_view hint = path_.starts_with("/dev/spidev") ? enable_spi : std::string_view{};
        const int fd = open_device_path(path_, device ? O_RDWR : O_WRONLY, "spi", hint, fault);
        if (fd < 0) return -1;
        // Cleared on each open, so the early returns below leave send() on the plain write path
        // even if an earlier open found an SPI device.
        spi_ = false;
        if (!device) return fd;
        // Mode 0, bytes of 8 bits, the chip's clock. A device that knows no SPI modes
        // (/dev/null) takes the bytes as a file does.
        std::uint8_t mode = SPI_MODE_0;
        if (ioctl(fd, SPI_IOC_WR_MODE, &mode) != 0) {
            if (errno == ENOTTY || errno == EINVAL) return fd;
            fault = "cannot set up " + path_ + ": " + std::strerror(errno) + "; glowgrid keeps trying";
            ::close(fd);
            return -1;
        }
        std::uint8_t bits = 8;
        const auto speed = static_cast<std::uint32_t>(speed_hz_);
        // These settings must succeed before spi_ is set; on failure the descriptor is closed
        // here, since the caller only gets -1.
        if (ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) != 0 || ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) != 0) {
            fault = "cannot set " + path_ + " to " + std::to_string(speed_hz_) + " Hz: " + std::strerror(errno) +
                    "; glowgrid keeps trying";
            ::close(fd);
            return -1;
        }
        spi_ = true;
        piece_ = spidev_buffer();
        // send() advances by piece_, so a zero here would keep its loop from ever ending.
        if (piece_ == 0) piece_ = 4096;
        return fd;
    }

    send_outcome send(int fd, std::span<const std::uint8_t> frame, const std::function<bool()>& closing,
                      std::string& fault) override {
        if (!spi_) return write_whole(fd, frame, closing, fault);
        // spidev takes at most its buffer in one transfer; a longer frame goes in pieces.
        for (std::size_t at = 0; at < frame.size(); at += piece_) {
            spi_ioc_transfer transfer{};
            transfer.tx_buf = reinterpret_cast<std::uintptr_t>(frame.data() + at);
            // The last piece is whatever remains: 10000 bytes with a 4096-byte buffer go as 4096,
            // 4096 and 1808.
            transfer.len = static_cast<std::uint32_t>(std::min(piece_, frame.size() - at));
            transfer.speed_hz = static_cast<std::uint32_t>(speed_hz_);
            transfer.bits_per_word = 8;
            // Each piece is a transfer of its own. A failure abandons the rest of the frame,
            // though earlier pieces have already gone out.
            if (ioctl(fd, SPI_IOC_MESSAGE(1), &transfer) < 0) {
                fault = "cannot write to " + path_ + ": " + std::strerror(errno) + "; glowgrid keeps trying";
                return send_outcome::gone;
            }
        }
        return send_outcome::sent;
    }

    std::string note() const override {
        // Asks the module again instead of using piece_, which hides an unknown size behind 4096;
        // with no known size there is no note.
        const std::size_t buffer = spidev_buffer();
        const bool one_wire = chip_ == led_chip::ws2812 || chip_ == led_chip::sk6812 || chip_ == led_chip::sk6812_rgbw;
        // A one-wire chip latches in the pause between two pieces of a frame.
        if (!one_wire || buffer == 0 || frame_size() <= buffer || !is_char_device(path_)) return {};
        return "a frame is " + std::to_string(frame_size()) + " bytes, more than spidev's buffer of " +
               std::to_string(buffer) + ", so it goes out in pieces and the LEDs may show half frames; add "
               "spidev.bufsiz=65536 to /boot/firmware/cmdline.txt and reboot";
    }

private:
    const std::string path_;
    const led_chip chip_;
    const int speed_hz_;
    // Built from chip_ and speed_hz_, so it must stay declared after them: members are initialised
    // in declaration order.
    const chip_encoder encoder_;
    bool spi_ = false;      // the open device is an SPI device
    std::size_t piece_ = 0; // the most bytes of one transfer
};

} // namespace

// Returns null when the wiring cannot be loaded. The link is sized by the wiring's LED count, and
// constructing it does not open the device.
std::unique_ptr<output> open_spi_output(const output_settings& settings, std::string& why) {
    wiring_map wiring;
    if (!load_wiring(settings.wiring, wiring, why)) return nullptr;
    return start_device_output(settings, wiring, std::make_unique<spi_link>(settings, wiring.led_count));
}

} // namespace glowgrid
