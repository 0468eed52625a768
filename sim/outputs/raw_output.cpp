#include "outputs/raw_output.h"

#include "host_io/log_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace glowgrid {
namespace {

// How often a waiting writer looks whether the output is being closed.
constexpr int poll_ms = 100;

class raw_output final : public output {
public:
    explicit raw_output(const output_settings& settings) : output(settings) {
        // Only a FIFO waits for a reader; standard output, a file or a device (even
        // /dev/null) takes frames from the start, and a target that cannot be opened
        // ends the output with its own state.
        set_state(is_fifo(settings.raw_path) ? "waiting for a reader" : "sending");
        writer_ = std::thread([this] { run(); });
    }
    ~raw_output() override { close(); }

    void consume(const frame& shown) override {
        if (!shown.stepped) return; // one frame per tick; repeats of a paused panel are not new ticks
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            std::copy(shown.panel.begin(), shown.panel.end(), waiting_.begin());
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

    bool ended() const override {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    // What writing to one opened target came to.
    enum class write_end {
        closing,     // the output is being closed
        ended,       // end() was called: nothing more is written
        reader_left, // the FIFO's reader went away; a new one may come
    };

    static bool is_fifo(const std::string& path) {
        struct stat info {};
        return path != "-" && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

    bool closing() {
        std::lock_guard lock(mutex_);
        return closing_;
    }

    void end(const std::string& why) {
        count_error();
        log_line("glowgrid: output " + settings().url + ": " + why + "; this output has ended");
        set_state("ended: " + why);
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

    // Opens the target without blocking: a FIFO without a reader is tried again until
    // one comes or the output closes. -1 after end() or when closing.
    int open_target() {
        const std::string& path = settings().raw_path;
        if (path == "-") return STDOUT_FILENO;
        if (!is_fifo(path)) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) end("cannot write '" + path + "': " + std::strerror(errno));
            return fd;
        }
        while (!closing()) {
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                set_state("sending");
                return fd;
            }
            if (errno != ENXIO) {
                end("cannot open '" + path + "': " + std::strerror(errno));
                return -1;
            }
            poll(nullptr, 0, poll_ms);
        }
        return -1;
    }

    // Writes one whole frame, waiting for room no longer than poll_ms at a time so that
    // closing is noticed. Nothing when it was written.
    std::optional<write_end> write_frame(int fd, const show::panel_frame& panel) {
        std::size_t done = 0;
        while (done < panel.size()) {
            pollfd ready{fd, POLLOUT, 0};
            const int polled = poll(&ready, 1, poll_ms);
            if (closing()) return write_end::closing;
            if (polled == 0) continue;
            const ssize_t written = write(fd, panel.data() + done, panel.size() - done);
            if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // A FIFO by name can be opened again for the next reader; standard output
            // (a pipe into a program that ended) cannot, so that output has ended.
            if (written < 0 && errno == EPIPE && fd != STDOUT_FILENO) {
                count_error();
                log_line("glowgrid: output " + settings().url + ": the reader went away; waiting for the next one");
                set_state("waiting for a reader");
                return write_end::reader_left;
            }
            if (written < 0) {
                end(errno == EPIPE ? "the reader went away" : std::string("cannot write: ") + std::strerror(errno));
                return write_end::ended;
            }
            done += static_cast<std::size_t>(written);
        }
        count_sent(1);
        return std::nullopt;
    }

    // Writes the newest frame each time one comes, until the target or the output ends.
    write_end write_frames(int fd) {
        show::panel_frame panel{};
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return has_frame_ || closing_; });
                if (closing_) return write_end::closing;
                panel = waiting_;
                has_frame_ = false;
            }
            if (const std::optional<write_end> stop = write_frame(fd, panel)) return *stop;
        }
    }

    void run() {
        // A closed pipe answers with EPIPE here instead of a SIGPIPE that would end the
        // whole program; the blocked signal stays with this thread and dies with it.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

        for (;;) {
            const int fd = open_target();
            if (fd < 0) break;
            const write_end stop = write_frames(fd);
            if (fd != STDOUT_FILENO) ::close(fd);
            if (stop != write_end::reader_left) break;
        }
        // Take the pending SIGPIPE, if a write raised one, so it is never delivered.
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    show::panel_frame waiting_{}; // under mutex_: the newest frame not yet written
    bool has_frame_ = false;                  // under mutex_
    bool closing_ = false;                    // under mutex_
    bool ended_ = false;                      // under mutex_: the target failed; frames are ignored
    std::thread writer_;
};

} // namespace

std::unique_ptr<output> open_raw_output(const output_settings& settings, std::string&) {
    return std::make_unique<raw_output>(settings);
}

} // namespace glowgrid
