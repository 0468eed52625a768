#include "board/frame_sink.h"

#include "host_io/child_process.h"
#include "host_io/output_file.h"
#include "host_io/png_file.h"
#include "board/gif_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace glowgrid {
namespace {

namespace fs = std::filesystem;

// The first line ffmpeg wrote to its log, to say why it stopped.
std::string first_line(int log) {
    char text[512] = {};
    const ssize_t n = pread(log, text, sizeof text - 1, 0);
    const std::string all(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::string line = all.substr(0, all.find('\n'));
    return line.empty() ? "no message" : line;
}

// A file without a name in TMPDIR (or /tmp when it is not set), so nothing is left
// behind however glowgrid ends; -1 with errno set when none can be made.
int nameless_temporary_file() {
    const char* folder = std::getenv("TMPDIR");
    const std::string where = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    const int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EOPNOTSUPP) return fd;
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string name = where + "/glowgrid-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

// Frames piped as raw RGB into an ffmpeg process that encodes them to the output file.
// ffmpeg runs in its own process group, so Ctrl-C in the terminal reaches only glowgrid,
// which then finishes the recording in order; it is killed when glowgrid dies, so a
// killed recording leaves only a partial file, which the next run removes.
class ffmpeg_sink : public frame_sink {
public:
    explicit ffmpeg_sink(std::string target) : target_(std::move(target)) {}
    ~ffmpeg_sink() override {
        if (pid_ > 0) abandon();
        if (log_ >= 0) close(log_);
    }

    bool start(recording_kind kind, int width, int height, std::string& why) {
        // Claim the output first: an unwritable folder fails here, in one line.
        if (!file_.open(target_, why)) return false;
        // ffmpeg's messages go to a file that has no name, read back for the reason it stopped.
        log_ = nameless_temporary_file();
        if (log_ < 0) {
            why = std::string("cannot create a log file for ffmpeg: ") + std::strerror(errno);
            file_.abandon();
            return false;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
            file_.abandon();
            return false;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                      "-pix_fmt", "rgb24", "-video_size", size, "-framerate", "500/21", "-i",
                                      "pipe:0"};
        const std::vector<std::string> tail =
            kind == recording_kind::mp4
                // A file is finished with its index at the front; a device or a FIFO
                // cannot be seeked back in, so it gets a fragmented stream.
                ? std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                                           "yuv420p", "-movflags",
                                           file_.straight() ? "frag_keyframe+empty_moov" : "+faststart", "-f", "mp4"}
                : std::vector<std::string>{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                           "-row-mt", "1", "-b:v", "0", "-crf", "32", "-pix_fmt", "yuv420p", "-f",
                                           "webm"};
        args.insert(args.end(), tail.begin(), tail.end());
        args.push_back(file_.straight() ? "pipe:1" : file_.temporary_path());

        child_launch launch{args, fds[0], file_.straight() ? file_.descriptor() : -1, log_, true, true};
        pid_ = start_child(launch, why);
        close(fds[0]);
        if (pid_ < 0) {
            close(fds[1]);
            file_.abandon();
            why += " (Debian's ffmpeg package)";
            return false;
        }
        pipe_ = fds[1];
        return true;
    }

    bool write(const rgb_image& frame, std::string& why) override {
        std::size_t done = 0;
        while (done < frame.pixels.size()) {
            const ssize_t n = ::write(pipe_, frame.pixels.data() + done, frame.pixels.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = "ffmpeg stopped: " + first_line(log_);
                abandon();
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool finish(std::string& why) override {
        close(pipe_);
        pipe_ = -1;
        const int status = wait_child(pid_);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why = "ffmpeg failed: " + first_line(log_);
            file_.abandon();
            return false;
        }
        return file_.commit(why);
    }

    void abandon() override {
        if (pipe_ >= 0) close(pipe_);
        pipe_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            wait_child(pid_);
        }
        pid_ = -1;
        file_.abandon();
    }

private:
    std::string target_;
    output_file file_; // where ffmpeg writes: a temporary file by name, or a device by descriptor
    int log_ = -1;     // ffmpeg's standard error, read back for the reason it stopped
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// Frames as 000001.png, 000002.png, ... in a folder.
class png_folder_sink : public frame_sink {
public:
    png_folder_sink(std::string target, std::string partial) : target_(std::move(target)), partial_(std::move(partial)) {}
    ~png_folder_sink() override {
        if (!finished_) abandon();
    }

    bool start(std::string& why) {
        std::error_code error;
        if (fs::exists(target_, error)) {
            why = target_ + " already exists; a folder of frames needs a new name";
            return false;
        }
        remove_stale_partials(target_);
        if (mkdir(partial_.c_str(), 0755) != 0) {
            why = "cannot write " + target_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool write(const rgb_image& frame, std::string& why) override {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", ++count_);
        // The folder is ours alone until it is renamed: nothing to tidy in it.
        if (!write_png(partial_ + "/" + name, frame, why, false)) {
            abandon();
            return false;
        }
        return true;
    }

    bool finish(std::string& why) override {
        if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
            why = "cannot rename the frames' folder to " + target_ + ": " + std::strerror(errno);
            abandon();
            return false;
        }
        finished_ = true;
        return true;
    }

    void abandon() override {
        std::error_code error;
        fs::remove_all(partial_, error);
        finished_ = true;
    }

private:
    std::string target_;
    std::string partial_;
    int count_ = 0;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<frame_sink> open_frame_sink(const std::string& file, int width, int height, std::string& why) {
    recording_kind kind{};
    if (!recording_kind_of(file, kind, why)) return nullptr;
    std::string target = file;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (kind == recording_kind::png_folder) {
        auto sink = std::make_unique<png_folder_sink>(target, partial_name(target));
        if (!sink->start(why)) return nullptr;
        return sink;
    }
    if (kind == recording_kind::gif) return open_gif_sink(target, width, height, why);
    if (kind == recording_kind::sequence) {
        why = "a sequence file holds channels, not pictures";
        return nullptr;
    }
    auto sink = std::make_unique<ffmpeg_sink>(target);
    if (!sink->start(kind, width, height, why)) return nullptr;
    return sink;
}

} // namespace glowgrid
