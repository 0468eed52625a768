#include "host_io/log_line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace glowgrid {
namespace {

// Bytes of lines that may wait for the writer; a line that would go past it is dropped.
constexpr std::size_t most_waiting = 64 * 1024;

struct log_state {
    std::mutex mutex;
    std::condition_variable lines_came; // the writer waits on it
    std::condition_variable caught_up;  // log_flush waits on it
    std::string waiting;                // under mutex: whole lines, each with its newline
    std::uint64_t waiting_lines = 0;    // under mutex: how many lines `waiting` holds
    std::uint64_t dropped = 0;          // under mutex: lines dropped since the last count was said
    std::uint64_t queued = 0;           // under mutex: lines given to log_line so far
    std::uint64_t finished = 0;         // under mutex: of those, the ones written or dropped
    bool writing = false;               // under mutex: the writer is in a write
};

// Writes all of `text` to standard error, waiting as long as it takes; false when
// standard error has gone (a closed pipe, a closed descriptor).
bool write_all(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // Standard error was handed to us non-blocking: wait for room.
            pollfd ready{STDERR_FILENO, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void write_lines(log_state& log) {
    // A closed pipe answers with EPIPE here instead of a SIGPIPE that would end the
    // program; the signal stays blocked on this thread only.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::unique_lock lock(log.mutex);
    for (;;) {
        log.lines_came.wait(lock, [&] { return !log.waiting.empty() || log.dropped > 0; });
        if (log.waiting.empty()) {
            // Every line that fitted is out: now the ones that did not are counted.
            log.waiting = "glowgrid: " + std::to_string(log.dropped) + " line" + (log.dropped == 1 ? "" : "s") +
                          " of this log could not be written in time and were left out\n";
            log.dropped = 0;
        }
        std::string text;
        text.swap(log.waiting);
        const std::uint64_t lines = log.waiting_lines;
        log.waiting_lines = 0;
        log.writing = true;
        lock.unlock();
        const bool written = write_all(text);
        if (!written) {
            const timespec no_wait{0, 0};
            while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
            }
        }
        lock.lock();
        log.writing = false;
        log.finished += lines;
        log.caught_up.notify_all();
    }
}

log_state& the_log() {
    // Made on first use and never destroyed: the writer may still be waiting on a full
    // pipe when the program ends, and a line logged from a static destructor still works.
    static log_state* const log = [] {
        auto* made = new log_state;
        std::thread([made] { write_lines(*made); }).detach();
        return made;
    }();
    return *log;
}

} // namespace

void log_line(std::string line) {
    line += '\n';
    log_state& log = the_log();
    {
        const std::lock_guard hold(log.mutex);
        ++log.queued;
        if (log.waiting.size() + line.size() > most_waiting) {
            ++log.dropped;
            ++log.finished;
        } else {
            log.waiting += line;
            ++log.waiting_lines;
        }
    }
    log.lines_came.notify_one();
}

bool log_flush(std::chrono::milliseconds patience) {
    log_state& log = the_log();
    std::unique_lock lock(log.mutex);
    const std::uint64_t target = log.queued;
    // Caught up also means the count of dropped lines has been said.
    return log.caught_up.wait_for(lock, patience,
                                  [&] { return log.finished >= target && log.dropped == 0 && !log.writing; });
}

} // namespace glowgrid
