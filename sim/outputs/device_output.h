// LEDs wired to this machine, through a device (an SPI bus, a serial port) or, for
// scripts and tests, a file or FIFO that gets the same bytes. What every such output
// does lives here: the frame's channel values made on the player's thread (wiring,
// levels, colour, the send policy, as the network outputs make them), the bytes written
// on a thread of its own that takes only the newest frame, a device that is missing,
// busy, refused or gone said in one line and opened again every second until it works,
// and one line when it sends again. A kind adds its bytes and its device (device_link).
#pragma once

#include "outputs/output.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace glowgrid {

// What writing one frame came to.
enum class send_outcome {
    sent,
    dropped, // the device was still busy with earlier bytes; the frame is left out, not queued
    gone,    // the device failed or went away; it is closed and opened again later
    closing, // the output is being closed
};

// What a kind of wired output adds. Called on the output's writer thread only.
class device_link {
public:
    virtual ~device_link() = default;

    // The bytes of one frame, and the frame of this many channel values.
    virtual std::size_t frame_size() const = 0;
    virtual void encode(std::span<const std::uint8_t> channels, std::span<std::uint8_t> out) const = 0;

    // Opens and sets up the device: its descriptor, or -1 with one line in `fault` (the
    // device named, and what to do), or -1 with `fault` empty while a FIFO has no reader.
    virtual int open_device(std::string& fault) = 0;

    // Writes one frame; on `gone` one line in `fault`. `closing` tells when to give up
    // waiting.
    virtual send_outcome send(int fd, std::span<const std::uint8_t> frame, const std::function<bool()>& closing,
                              std::string& fault) = 0;

    // A line said once when the output opens (a frame longer than the device's buffer,
    // a port too slow for every tick); empty for none.
    virtual std::string note() const { return {}; }
};

// Starts a wired output of settings (spi:, serial:) with the map its kind read and its
// link. Never waits for the device: it is opened on the output's own thread.
std::unique_ptr<output> start_device_output(const output_settings& settings, const wiring_map& wiring,
                                            std::unique_ptr<device_link> link);

// The descriptor of a device, file or FIFO at path, opened without waiting with flags
// (O_WRONLY or O_RDWR, and more); a regular file is emptied, and made when missing
// unless the path is under /dev. -1 with errno set; for a FIFO without a reader, -1 and
// `fault` left empty. Otherwise, on -1, `fault` is one line naming the path and what to
// do: `group` is the group that may open such devices (spi, dialout), `when_missing`
// what to do when the path does not exist.
int open_device_path(const std::string& path, int flags, std::string_view group, std::string_view when_missing,
                     std::string& fault);

// Whether path is a character device (an SPI bus, a serial port, /dev/null).
bool is_char_device(const std::string& path);

// Writes all of bytes to a file or FIFO, waiting for room at most 100 ms at a time so
// that closing is seen; a reader that went away is `gone`.
send_outcome write_whole(int fd, std::span<const std::uint8_t> bytes, const std::function<bool()>& closing,
                         std::string& fault);

} // namespace glowgrid
