/*
 * Steps the show for a set number of ticks and hands each tick's panel to a raw dump, to a frame
 * sink by way of the offscreen renderer, or to both. The first write that fails ends the loop and
 * leaves its reason in `why`. The outputs are settled only after the show and the drawing are
 * closed: a run with at least one tick and no fault is finished, even when a signal cut it short,
 * and otherwise they are abandoned.
 */
#include "recorder/recorder.h"

#include "host/exit_status.h"
#include "recorder/frame_sink.h"
#include "board/offscreen_gl.h"
#include "board/panel_renderer.h"
#include "host/show_session.h"
#include "host/tick_clock.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace glowgrid {
namespace {

// By shell convention 128 plus the signal number, here SIGINT's 2; a stop by SIGTERM returns it
// too.
constexpr int interrupted_status = 130;

// Set by the signal handler when Ctrl-C (or termination) asks to stop early.
volatile std::sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

double seconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 5.9 s to 7.1 s gives 2 - 0.8 =
    // 1.2.
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The raw panels, 576 bytes per tick, written under a temporary name and renamed when
// complete.
class panel_dump {
public:
    // Covers returns between open and finish, such as a failed set-up, so that no partial file
    // stays behind.
    ~panel_dump() {
        if (file_ != nullptr) abandon();
    }

    bool open(const std::string& target, std::string& why) {
        target_ = target;
        partial_ = partial_name(target);
        // With `x` the open fails if the partial name already exists, rather than emptying that
        // file.
        file_ = std::fopen(partial_.c_str(), "wbx");
        if (file_ == nullptr) {
            why = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool write(const show::panel_frame& panel, std::string& why) {
        if (std::fwrite(panel.data(), 1, panel.size(), file_) == panel.size()) return true;
        // The text is built before abandon, whose own calls may change errno.
        why = "cannot write " + target_ + ": " + std::strerror(errno);
        abandon();
        return false;
    }

    bool finish(std::string& why) {
        // Closing flushes what is still buffered, so a full disk may show only here; the rename
        // waits for that result. The stream is gone even when fclose fails, hence the null pointer
        // before anything can close it again.
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed || std::rename(partial_.c_str(), target_.c_str()) != 0) {
            why = "cannot write " + target_ + ": " + std::strerror(errno);
            std::remove(partial_.c_str());
            return false;
        }
        return true;
    }

    // May be called again after a failed write or finish: the null file_ prevents a second fclose.
    void abandon() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        std::remove(partial_.c_str());
    }

private:
    std::string target_;
    std::string partial_;
    std::FILE* file_ = nullptr;
};

// One line on standard error, redrawn in place: ticks done, speed, time left.
void show_progress(int done, int total, double elapsed) {
    constexpr int bar = 30;
    // At 300 of 900 ticks this is 300 * 30 / 900 = 10, so the precisions below print 10 hashes and
    // 20 dots.
    const int filled = total > 0 ? done * bar / total : bar;
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const double left = rate > 0 ? (total - done) / rate : 0;
    std::fprintf(stderr, "\r[%.*s%.*s] %d/%d ticks  %.0f ticks/s  %.0f s left  ", filled,
                 "##############################", bar - filled, "..............................", done, total, rate,
                 left);
    std::fflush(stderr);
}

int failed(const std::string& why) {
    std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
    return e_fail;
}

} // namespace

int run_recording(const options& chosen) {
    const bool records = !chosen.record_file.empty();
    const bool dumps = !chosen.dump_file.empty();
    const int total = chosen.ticks.value_or(default_recording_ticks);
    const int width = chosen.width;
    const int height = chosen.height;
    std::string why;

    // Set-up: the outputs first (a bad name fails before anything is drawn), then the
    // drawing context and scene, then the show.
    std::unique_ptr<frame_sink> sink;
    if (records) {
        sink = open_frame_sink(chosen.record_file, width, height, why);
        if (sink == nullptr) return failed(why);
    }
    panel_dump dump;
    if (dumps && !dump.open(chosen.dump_file, why)) return failed(why);
    bool drawing = false;
    if (records) {
        if (!open_offscreen(width, height, why) || !setup_scene(flare_texture_file, why)) {
            // Both releases run whichever of the two steps failed, so each must cope with a set-up
            // that is only partly done.
            release_scene();
            close_offscreen();
            return failed(why);
        }
        drawing = true;
    }
    if (!open_show(why)) {
        if (drawing) {
            release_scene();
            close_offscreen();
        }
        return failed(why);
    }
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a pipe whose reader has gone then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The show's own clock: tick n is n · 42 ms of show time, and the camera follows it.
    const bool progress = isatty(STDERR_FILENO) != 0;
    const show_calls calls = show_entry_points();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int done = 0;
    bool ok = true;
    rgb_image frame; // each recorded frame, read back into the same storage

    // The flag is read only between ticks, so a signal never leaves a tick in one output but not
    // in the other.
    while (done < total && stop_requested == 0 && ok) {
        calls.step();
        calls.render();
        // Taken once per tick, after render, so that the dump and the drawn frame show the same
        // panel.
        copy_panel();
        ++done;
        if (dumps) ok = dump.write(panel_copy(), why);
        if (ok && records) {
            const board_view view{panel_copy(), 1.0f, 0.0f, true};
            // `done` is already counted up, so the first frame is drawn at one tick, 42 ms, not at
            // 0.
            draw_frame(view, static_cast<std::uint32_t>(done) * tick_ms, width, height);
            read_offscreen(frame);
            ok = sink->write(frame, why);
        }
        if (progress && (done % 6 == 0 || done == total)) show_progress(done, total, seconds_since(start));
    }
    const double elapsed = seconds_since(start);
    if (progress) std::fputs("\r\x1b[K", stderr);

    // Shut-down: the show, the drawing, then the outputs into place.
    close_show();
    if (drawing) {
        release_scene();
        close_offscreen();
    }
    if (!ok) {
        if (sink) sink->abandon();
        dump.abandon();
        return failed(why);
    }
    if (done == 0) {
        if (sink) sink->abandon();
        dump.abandon();
        std::fprintf(stderr, "glowgrid: interrupted before the first tick; nothing written\n");
        return interrupted_status;
    }
    // The recording is finished first; if that fails, the dump's finish is skipped and abandon
    // removes its partial file.
    if ((sink && !sink->finish(why)) || (dumps && !dump.finish(why))) {
        dump.abandon();
        return failed(why);
    }
    const std::string what = records && dumps ? chosen.record_file + " and " + chosen.dump_file
                             : records        ? chosen.record_file
                                              : chosen.dump_file;
    const double show_seconds = done * tick_ms / 1000.0;
    std::fprintf(stderr, "glowgrid: %s %d ticks (%.1f s of show time) to %s in %.1f s: %.0f ticks/s, %.1f x real time\n",
                 done < total ? "interrupted; wrote the first" : "wrote", done, show_seconds, what.c_str(), elapsed,
                 done / elapsed, show_seconds / elapsed);
    return done < total ? interrupted_status : 0;
}

} // namespace glowgrid
