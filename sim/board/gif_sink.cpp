// Animated GIF recordings written frame by frame (host/gif_file.h), in constant memory:
// the recorder draws the board in one hue (red), so 256 shades of red are every colour a
// frame can hold, and one fixed palette serves the whole recording without loss. Each
// frame after the first is stored as the rectangle that changed since the frame before.
// A tick lasts 42 ms and GIF delays count centiseconds, so delays of 4 and 5 alternate to
// keep the animation on the show's clock.
#include "board/gif_sink.h"

#include "host_io/gif_file.h"
#include "host_io/output_file.h"

#include "runtime/board.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace glowgrid {
namespace {

using show::tick_ms;

class gif_sink : public frame_sink {
public:
    gif_sink(std::string target, int width, int height)
        : target_(std::move(target)), width_(width), height_(height),
          previous_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), current_(previous_.size()) {}
    ~gif_sink() override {
        if (stream_ != nullptr) abandon();
    }

    bool start(std::string& why) {
        if (!file_.open(target_, why)) return false;
        // The stream writes a descriptor of its own; file_ keeps the one it renames by.
        const int fd = fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
            why = "cannot write " + target_ + ": " + std::strerror(errno);
            if (fd >= 0) close(fd);
            file_.abandon();
            return false;
        }
        // The GIF's bytes go through the stream, so a full disk is seen at the write.
        const auto to_stream = [stream = stream_](std::span<const std::uint8_t> bytes, std::string& reason) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return true;
            reason = std::strerror(errno);
            return false;
        };
        std::array<gif_colour, 256> reds{};
        for (std::size_t v = 0; v < reds.size(); ++v) reds[v] = {static_cast<std::uint8_t>(v), 0, 0};
        return gif_.open(to_stream, width_, height_, reds, why) || failed(why);
    }

    bool write(const rgb_image& frame, std::string& why) override {
        // A pixel's shade is its brightest channel: the board's hue is red.
        for (std::size_t i = 0; i < current_.size(); ++i) {
            const std::uint8_t* p = &frame.pixels[3 * i];
            current_[i] = std::max({p[0], p[1], p[2]});
        }
        // The rectangle that changed; the whole screen for the first frame, one pixel
        // (as it was) for a frame equal to the one before, so that it still takes its time.
        int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
        if (frames_ > 0) changed_rectangle(left, top, right, bottom);

        // The delay that ends this frame at (frames_ + 1) ticks of show time, in centiseconds.
        const long long ends = (static_cast<long long>(frames_ + 1) * tick_ms + 5) / 10;
        const long long starts = (static_cast<long long>(frames_) * tick_ms + 5) / 10;
        const std::size_t corner = static_cast<std::size_t>(top) * static_cast<std::size_t>(width_) +
                                   static_cast<std::size_t>(left);
        if (!gif_.add_frame(left, top, right - left + 1, bottom - top + 1, static_cast<int>(ends - starts),
                            std::span(current_).subspan(corner), static_cast<std::size_t>(width_), why))
            return failed(why);
        previous_.swap(current_);
        ++frames_;
        return true;
    }

    bool finish(std::string& why) override {
        const bool ended = gif_.finish(why);
        if (!ended) why = "cannot write " + target_ + " " + why;
        // The stream's last bytes reach the file at the close, where a full disk shows.
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (ended && !closed) why = "cannot write " + target_ + ": " + std::strerror(errno);
        if (!ended || !closed) {
            file_.abandon();
            return false;
        }
        return file_.finish(why);
    }

    void abandon() override {
        gif_.abandon();
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
        file_.abandon();
    }

private:
    // Narrows the rectangle to the pixels where current_ differs from previous_.
    void changed_rectangle(int& left, int& top, int& right, int& bottom) const {
        const auto at = [&](const std::vector<std::uint8_t>& v, int x, int y) {
            return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
        };
        const auto row_same = [&](int y) {
            return std::equal(&current_[static_cast<std::size_t>(y * width_)],
                              &current_[static_cast<std::size_t>(y * width_)] + width_,
                              &previous_[static_cast<std::size_t>(y * width_)]);
        };
        while (top < bottom && row_same(top)) ++top;
        while (bottom > top && row_same(bottom)) --bottom;
        const auto column_same = [&](int x) {
            for (int y = top; y <= bottom; ++y)
                if (at(current_, x, y) != at(previous_, x, y)) return false;
            return true;
        };
        while (left < right && column_same(left)) ++left;
        while (right > left && column_same(right)) --right;
    }

    // Ends the recording after the writer failed (`why` holds its "at ...: reason"),
    // leaving nothing behind.
    bool failed(std::string& why) {
        why = "cannot write " + target_ + " " + why;
        abandon();
        return false;
    }

    std::string target_;
    output_file file_; // the temporary file (or the device) the stream writes
    int width_;
    int height_;
    std::vector<std::uint8_t> previous_; // the shades of the last frame written
    std::vector<std::uint8_t> current_;  // the shades of the frame being written
    std::FILE* stream_ = nullptr;
    gif_writer gif_;
    int frames_ = 0;
};

} // namespace

std::unique_ptr<frame_sink> open_gif_sink(const std::string& target, int width, int height, std::string& why) {
    auto sink = std::make_unique<gif_sink>(target, width, height);
    if (!sink->start(why)) return nullptr;
    return sink;
}

} // namespace glowgrid
