#include "outputs/device_output.h"

#include "host_io/log_line.h"
#include "outputs/levels.h"
#include "outputs/send_schedule.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace glowgrid {
namespace {

// How long a device that cannot be opened (or went away) waits before the next try.
constexpr std::int64_t reopen_ms = 1000;
// How often a writer waiting for room looks whether the output is being closed.
constexpr int poll_ms = 100;

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The name of the user glowgrid runs as, for "add the user to the spi group".
std::string user_name() {
    const passwd* user = getpwuid(geteuid());
    return user != nullptr && user->pw_name != nullptr ? user->pw_name : "$USER";
}

class device_output final : public output {
public:
    device_output(const output_settings& settings, const channel_layout& layout, std::unique_ptr<device_link> link)
        : output(settings, layout.wiring), layout_(layout), link_(std::move(link)),
          channels_(static_cast<std::size_t>(layout.channel_count()), 0), last_sent_(channels_.size(), 0),
          schedule_(settings.send), handed_(channels_.size(), 0) {
        if (const std::string note = link_->note(); !note.empty())
            log_line("glowgrid: output " + settings.url + ": note: " + note);
        set_state("opening " + settings.device);
        writer_ = std::thread([this] { run(); });
    }
    ~device_output() override { close(); }

    // On the player's thread: the values and the send policy, as a network output has
    // them; the bytes are the writer's.
    void consume(const frame& shown) override {
        const std::int64_t now = steady_ms();
        panel_to_channels(layout_, shown.panel, channels_);
        const bool changed = never_sent_ || channels_ != last_sent_;
        if (!schedule_.due(now, shown.stepped, shown.paused, changed)) return;
        schedule_.sent(now);
        never_sent_ = false;
        std::copy(channels_.begin(), channels_.end(), last_sent_.begin());
        {
            std::lock_guard lock(mutex_);
            if (closing_) return;
            std::copy(channels_.begin(), channels_.end(), handed_.begin());
            has_frame_ = true;
        }
        wake_.notify_one();
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            if (closing_) return;
            closing_ = true;
        }
        wake_.notify_one();
        writer_.join();
        set_state("closed");
    }

private:
    bool closing() const {
        std::lock_guard lock(mutex_);
        return closing_;
    }

    // A frame written: after a fault, the base says it sends again; frames left out
    // while the device was busy show in the state.
    void report_sent(std::int64_t now) {
        count_sent(1);
        report_success(now);
        if (dropped_ != 0 && !in_fault())
            set_state("sending; " + std::to_string(dropped_) + " frames left out while the device was busy");
    }

    // Waits for a frame, or until `until_ms` when that comes first (0: no limit). True
    // with the frame in `channels`.
    bool next_frame(std::vector<std::uint8_t>& channels, std::int64_t until_ms) {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return has_frame_ || closing_; };
        if (until_ms == 0)
            wake_.wait(lock, ready);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(0, until_ms - steady_ms())), ready);
        if (closing_ || !has_frame_) return false;
        std::copy(handed_.begin(), handed_.end(), channels.begin());
        has_frame_ = false;
        return true;
    }

    void run() {
        // A FIFO whose reader went away answers with EPIPE instead of a SIGPIPE that
        // would end the program; the blocked signal stays with this thread.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

        const std::function<bool()> is_closing = [this] { return closing(); };
        std::vector<std::uint8_t> channels(handed_.size(), 0);
        std::vector<std::uint8_t> bytes(link_->frame_size(), 0);
        int fd = -1;
        std::int64_t next_open_ms = 0;
        std::string went_away; // the line said when the open device failed, until it opens again
        while (!closing()) {
            if (fd < 0 && steady_ms() >= next_open_ms) {
                std::string fault;
                fd = link_->open_device(fault);
                if (fd < 0) {
                    next_open_ms = steady_ms() + (fault.empty() ? poll_ms : reopen_ms);
                    // A device that went away is missing until it comes back: the line
                    // that said it went stands for that.
                    if (fault.empty())
                        set_state("waiting for a reader");
                    else
                        report_failure(steady_ms(), went_away.empty() ? fault : went_away);
                } else {
                    went_away.clear();
                    if (!in_fault()) set_state("sending");
                }
            }
            if (!next_frame(channels, fd < 0 ? next_open_ms : 0) || fd < 0) continue;
            link_->encode(channels, bytes);
            std::string fault;
            switch (link_->send(fd, bytes, is_closing, fault)) {
            case send_outcome::sent: report_sent(steady_ms()); break;
            case send_outcome::dropped: ++dropped_; break;
            case send_outcome::gone:
                ::close(fd);
                fd = -1;
                next_open_ms = steady_ms() + reopen_ms;
                went_away = fault;
                report_failure(steady_ms(), fault);
                break;
            case send_outcome::closing: break;
            }
        }
        if (fd >= 0) ::close(fd);
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
        }
    }

    const channel_layout layout_;
    const std::unique_ptr<device_link> link_;
    // The player's thread's own: this frame's values, the last ones handed on.
    std::vector<std::uint8_t> channels_;
    std::vector<std::uint8_t> last_sent_;
    send_schedule schedule_;
    bool never_sent_ = true;
    // The writer's own.
    std::uint64_t dropped_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::uint8_t> handed_; // under mutex_: the newest frame not yet written
    bool has_frame_ = false;           // under mutex_
    bool closing_ = false;             // under mutex_
    std::thread writer_;
};

} // namespace

std::unique_ptr<output> start_device_output(const output_settings& settings, const wiring_map& wiring,
                                            std::unique_ptr<device_link> link) {
    return std::make_unique<device_output>(settings, make_channel_layout(settings, wiring), std::move(link));
}

int open_device_path(const std::string& path, int flags, std::string_view group, std::string_view when_missing,
                     std::string& fault) {
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    const bool regular = exists && S_ISREG(info.st_mode);
    // A missing device is never made as a file in its place.
    const bool may_make = !exists && !path.starts_with("/dev/");
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0) |
                                          (may_make ? O_CREAT | O_TRUNC : 0),
                        0644);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error == ENXIO && exists && S_ISFIFO(info.st_mode)) {
        fault.clear();
    } else if (error == ENOENT) {
        fault = path + " does not exist" + (when_missing.empty() ? "" : ": " + std::string(when_missing)) +
                "; glowgrid keeps trying";
    } else if (error == EACCES || error == EPERM) {
        fault = "no permission to open " + path + ": add the user to the " + std::string(group) +
                " group (sudo adduser " + user_name() + " " + std::string(group) +
                ") and log in again; glowgrid keeps trying";
    } else if (error == EBUSY) {
        fault = path + " is busy: another program holds it; glowgrid keeps trying";
    } else {
        fault = "cannot open " + path + ": " + std::strerror(error) + "; glowgrid keeps trying";
    }
    errno = error;
    return -1;
}

bool is_char_device(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

send_outcome write_whole(int fd, std::span<const std::uint8_t> bytes, const std::function<bool()>& closing,
                         std::string& fault) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, poll_ms);
        if (closing()) return send_outcome::closing;
        if (polled == 0) continue;
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written < 0) {
            fault = errno == EPIPE ? std::string("the reader went away; waiting for the next one")
                                   : std::string("cannot write: ") + std::strerror(errno) + "; glowgrid keeps trying";
            return send_outcome::gone;
        }
        done += static_cast<std::size_t>(written);
    }
    return send_outcome::sent;
}

} // namespace glowgrid
