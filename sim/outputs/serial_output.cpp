// The port is set up through termios2, whose BOTHER takes any baud rate as a number; its
// header (<asm/termbits.h>) defines struct termios as the kernel has it, which clashes
// with the C library's <termios.h>, so this file includes only the kernel's.
#include "outputs/serial_output.h"

#include "outputs/device_output.h"
#include "outputs/serial_framing.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glowgrid {
namespace {

// Start, 8 data bits and stop: the bits on the line per byte.
constexpr int bits_per_byte = 10;
constexpr int poll_ms = 100;

// 8N1, no flow control, nothing translated or echoed, at baud.
bool set_raw_mode(int fd, int baud) {
    termios2 mode{};
    if (ioctl(fd, TCGETS2, &mode) != 0) return false;
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                           IXANY);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    mode.c_cflag |= CS8 | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    mode.c_ispeed = static_cast<speed_t>(baud);
    mode.c_ospeed = static_cast<speed_t>(baud);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &mode) == 0;
}

class serial_link final : public device_link {
public:
    serial_link(const output_settings& settings, int channel_count)
        : path_(settings.device), framing_(settings.framing),
          baud_(settings.baud),
          frame_size_(serial_frame_size(framing_, static_cast<std::size_t>(channel_count))) {}

    std::size_t frame_size() const override { return frame_size_; }

    void encode(std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) const override {
        frame_for_serial(framing_, channels, out);
    }

    int open_device(std::string& fault) override {
        const bool device = is_char_device(path_);
        const int fd = open_device_path(path_, device ? O_RDWR : O_WRONLY, "dialout",
                                        "plug the board in, or name its port (ls /dev/serial/by-id)", fault);
        if (fd < 0) return -1;
        tty_ = device && isatty(fd) != 0;
        if (!tty_) return fd;
        if (!set_raw_mode(fd, baud_)) {
            fault = "cannot set " + path_ + " to " + std::to_string(baud_) + " baud: " + std::strerror(errno) +
                    "; glowgrid keeps trying";
            ::close(fd);
            return -1;
        }
        // No other program writes between the frames while glowgrid has the port;
        // what an earlier program left unsent goes.
        ioctl(fd, TIOCEXCL);
        ioctl(fd, TCFLSH, TCOFLUSH);
        return fd;
    }

    send_outcome send(int fd, std::span<const std::uint8_t> frame, const std::function<bool()>& closing,
                      std::string& fault) override {
        if (!tty_) return write_whole(fd, frame, closing, fault);
        // The port still sends the frame before: this one would only wait behind it.
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) return send_outcome::dropped;
        std::size_t done = 0;
        while (done < frame.size()) {
            pollfd ready{fd, POLLOUT, 0};
            const int polled = poll(&ready, 1, poll_ms);
            if (closing()) return send_outcome::closing;
            if (polled > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) return gone(EIO, fault);
            if (polled <= 0) continue;
            const ssize_t written = write(fd, frame.data() + done, frame.size() - done);
            if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (written < 0) return gone(errno, fault);
            done += static_cast<std::size_t>(written);
        }
        return send_outcome::sent;
    }

    std::string note() const override {
        const long frame_ms = static_cast<long>(frame_size_) * bits_per_byte * 1000 / baud_;
        if (frame_ms <= show::tick_ms) return {};
        return "at " + std::to_string(baud_) + " baud a frame of " + std::to_string(frame_size_) + " bytes takes " +
               std::to_string(frame_ms) + " ms, longer than a tick (" + std::to_string(show::tick_ms) +
               " ms), so the LEDs show about one tick in " + std::to_string(frame_ms / show::tick_ms + 1) +
               "; a faster baud (the board's sketch set to the same) shows every one";
    }

private:
    send_outcome gone(int error, std::string& fault) const {
        fault = path_ + " went away (" + std::strerror(error) + "); glowgrid opens it again when it comes back";
        return send_outcome::gone;
    }

    const std::string path_;
    const serial_framing framing_;
    const int baud_;
    const std::size_t frame_size_;
    bool tty_ = false; // the open device is a terminal (a serial port)
};

} // namespace

std::unique_ptr<output> open_serial_output(const output_settings& settings, std::string& why) {
    wiring_map wiring;
    if (!load_wiring(settings.wiring, wiring, why)) return nullptr;
    const int channel_count = wiring.led_count * settings.channels;
    return start_device_output(settings, wiring, std::make_unique<serial_link>(settings, channel_count));
}

} // namespace glowgrid
