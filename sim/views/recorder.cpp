/*
 * Plays the show for a set number of ticks and writes it to files. run_recording settles the
 * length, opens the outputs and then the player, and adds the consumers; a frame reaches the
 * pictures and the dump first, then recording_watch, which counts the tick and checks that both
 * could write. The watch can end play early, and afterwards its failed and done decide whether the
 * outputs are finished or abandoned. Set-up that fails part way abandons the outputs already
 * opened.
 */
#include "views/recorder.h"

#include "host/exit_status.h"
#include "host_io/output_file.h"
#include "host/opening_length.h"
#include "host/player.h"
#include "show_binding/show_time.h"
#include "recorder/recording_name.h"
#include "recorder/sequence_recording.h"
#include "board_module/board_module.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace glowgrid {
namespace {

// The shell's convention for a program ended by SIGINT: 128 + 2. SIGTERM gets the same status
// here.
constexpr int interrupted_status = 130;

double seconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and the sum still holds: from 5.9 s to 7.1 s is 2 - 0.8
    // = 1.2. The monotonic clock does not jump when the time of day is set.
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The raw panels, 576 bytes per tick, through output_file: a file is written under a
// temporary name and renamed when complete; a device, a FIFO or "-" is written straight.
class panel_dump final : public frame_consumer {
public:
    bool open(const std::string& target, std::string& why) { return file_.open(target, why); }

    void consume(const frame& shown) override {
        // A non-empty why_ doubles as the failure flag: after the first failure nothing more is
        // written, and the first reason is kept for healthy.
        if (why_.empty()) file_.write(shown.panel, why_);
    }

    bool healthy(std::string& why) const {
        if (why_.empty()) return true;
        why = why_;
        return false;
    }

    bool finish(std::string& why) { return file_.commit(why); }

    void abandon() { file_.abandon(); }

private:
    output_file file_;
    std::string why_; // the first failure to write
};

// Handed every frame after the outputs: ends the recording at the first failure to
// write, and keeps the progress bar (one line on standard error, redrawn in place:
// ticks done, speed, time left) when standard error is a terminal.
class recording_watch final : public frame_consumer {
public:
    // Either pointer may be null, for an output not asked for. Both are borrowed and must outlive
    // the watch.
    recording_watch(const recording_output* pictures, const panel_dump* dump, std::int64_t total)
        : pictures_(pictures), dump_(dump), total_(total), progress_(isatty(STDERR_FILENO) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &start_);
    }

    void consume(const frame& shown) override {
        // Counted, not read from the tick: a recording --from part way starts past tick 0.
        if (shown.stepped) ++done_;
        // The pictures are asked first, so when both outputs have failed it is their reason that
        // is reported.
        if ((pictures_ != nullptr && !pictures_->healthy(why_)) || (dump_ != nullptr && !dump_->healthy(why_))) {
            failed_ = true;
            player_apply(command::quit);
            return;
        }
        // Every sixth tick is about a quarter second of show time (6 x 42 ms). The last tick is
        // drawn as well, so a total that is no multiple of 6 still ends on a full bar.
        if (progress_ && (done_ % 6 == 0 || done_ == total_)) show_progress();
    }

    void clear_progress() const {
        if (progress_) std::fputs("\r\x1b[K", stderr);
    }

    std::int64_t done() const { return done_; }
    double elapsed() const { return seconds_since(start_); }
    // Overwrites `why` in either case, with an empty text when nothing failed.
    bool failed(std::string& why) const {
        why = why_;
        return failed_;
    }

private:
    void show_progress() const {
        constexpr int bar = 30;
        // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 50 of
        // 200 ticks is 1500 / 200 = 7 marks and 23 dots. A total of 0 shows a full bar instead of
        // dividing by it.
        const int filled = total_ > 0 ? static_cast<int>(done_ * bar / total_) : bar;
        const double seconds = elapsed();
        const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
        // The average speed since the start, carried forward: 50 of 200 ticks done at 100 ticks/s
        // leaves 1.5 s.
        const double left = rate > 0 ? static_cast<double>(total_ - done_) / rate : 0;
        // The precision only cuts the two literals, so both must be at least `bar` characters
        // long. The trailing blanks cover what a longer line left behind.
        std::fprintf(stderr, "\r[%.*s%.*s] %lld/%lld ticks  %.0f ticks/s  %.0f s left  ", filled,
                     "##############################", bar - filled, "..............................",
                     static_cast<long long>(done_), static_cast<long long>(total_), rate, left);
        std::fflush(stderr);
    }

    const recording_output* pictures_;
    const panel_dump* dump_;
    std::int64_t total_;
    bool progress_;
    timespec start_{};
    std::int64_t done_ = 0;
    bool failed_ = false;
    std::string why_;
};

int failed(const std::string& why) {
    std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
    return e_fail;
}

} // namespace

int run_recording(const options& chosen) {
    const bool records = !chosen.record_file.empty();
    const bool dumps = !chosen.dump_file.empty();
    std::string why;
    std::int64_t total = 0;
    if (chosen.ticks) {
        total = *chosen.ticks;
    } else {
        const auto opening = measure_opening(why);
        if (!opening) return failed(why);
        total = *opening;
    }

    // Set-up: the pictures first (a bad name fails before anything is drawn), the dump,
    // then the show.
    // A sequence holds channels and draws nothing: it needs no OpenGL.
    std::unique_ptr<recording_output> pictures;
    recording_kind kind{};
    // A name that recording_kind_of turns down also takes the branch below, where open_recording
    // gets it.
    if (records && recording_kind_of(chosen.record_file, kind, why) && kind == recording_kind::sequence) {
        pictures = open_sequence_recording(chosen.record_file, chosen.sequence, total,
                                           std::string("glowgrid ") + GLOWGRID_VERSION, why);
        if (pictures == nullptr) return failed(why);
    } else if (records) {
        const board_module* board = load_board_module(why);
        if (board == nullptr) return failed(why);
        pictures = board->open_recording(chosen.record_file, chosen.width, chosen.height, why);
        if (pictures == nullptr) return failed(why);
    }
    panel_dump dump;
    if (dumps && !dump.open(chosen.dump_file, why)) {
        if (pictures) pictures->abandon();
        return failed(why);
    }
    if (!player_open(why)) {
        if (pictures) pictures->abandon();
        // Called here and below even when no dump was asked for, so abandoning an output_file that
        // was never opened has to be harmless.
        dump.abandon();
        return failed(why);
    }
    player_catch_signals();

    // The watch starts its clock as it is made, so set-up does not count towards the speed.
    recording_watch watch(pictures.get(), dumps ? &dump : nullptr, total);
    if (pictures) player_add_consumer(*pictures);
    if (dumps) player_add_consumer(dump);
    // Added last: it has to see the outputs after they have handled the same frame.
    player_add_consumer(watch);
    player_run_ticks(static_cast<std::uint64_t>(total));
    // Read before the player closes, so closing it and finishing the files stay out of the
    // figures.
    const double elapsed = watch.elapsed();
    const std::int64_t done = watch.done();
    watch.clear_progress();
    player_close();

    // The outputs into place, or away.
    if (watch.failed(why)) {
        if (pictures) pictures->abandon();
        dump.abandon();
        return failed(why);
    }
    if (done == 0) {
        if (pictures) pictures->abandon();
        dump.abandon();
        std::fprintf(stderr, "glowgrid: interrupted before the first tick; nothing written\n");
        return interrupted_status;
    }
    // The dump is committed only after the pictures are finished; if they fail, it is dropped with
    // them.
    if (pictures && !pictures->finish(why)) {
        dump.abandon();
        return failed(why);
    }
    if (dumps && !dump.finish(why)) return failed(why);
    const std::string what = records && dumps ? chosen.record_file + " and " + chosen.dump_file
                             : records        ? chosen.record_file
                                              : chosen.dump_file;
    // For example, 240 ticks recorded in 2 s are 10.08 s of show time: 120 ticks/s, 5.0 x real
    // time.
    const double show_seconds = seconds_of_ticks(done);
    std::fprintf(stderr, "glowgrid: %s %lld ticks (%.1f s of show time) to %s in %.1f s: %.0f ticks/s, %.1f x real time\n",
                 done < total ? "interrupted; wrote the first" : "wrote", static_cast<long long>(done), show_seconds,
                 what.c_str(), elapsed, static_cast<double>(done) / elapsed, show_seconds / elapsed);
    // A shortened recording is complete as a file; only the status and the message tell a caller
    // that ticks are missing.
    return done < total ? interrupted_status : 0;
}

} // namespace glowgrid
