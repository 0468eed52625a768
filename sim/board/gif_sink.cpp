// Animated GIF recordings written frame by frame through giflib, in constant memory:
// the recorder draws the board in one hue (red), so 256 shades of red are every colour a
// frame can hold, and one fixed palette serves the whole recording without loss. Each
// frame after the first is stored as the rectangle that changed since the frame before.
// A tick lasts 42 ms and GIF delays count centiseconds, so delays of 4 and 5 alternate to
// keep the animation on the show's clock.
#include "board/gif_sink.h"

#include "host_io/output_file.h"

#include "runtime/board.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace glowgrid {
namespace {

using show::tick_ms;

// giflib's words for its error code, or what we were doing when it gave none.
std::string gif_error(int code) {
    const char* text = code != 0 ? GifErrorString(code) : nullptr;
    return text != nullptr ? text : "no reason given";
}

// The GIF's bytes go through a stdio stream, so a full disk is seen at the write.
int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* stream = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), stream));
}

class gif_sink : public frame_sink {
public:
    gif_sink(std::string target, int width, int height)
        : target_(std::move(target)), width_(width), height_(height),
          previous_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), current_(previous_.size()) {}
    ~gif_sink() override {
        if (gif_ != nullptr || stream_ != nullptr) abandon();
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
        int error = 0;
        gif_ = EGifOpen(stream_, &write_to_stream, &error);
        if (gif_ == nullptr) return fail("cannot start the GIF", error, why);
        ColorMapObject* reds = GifMakeMapObject(256, nullptr);
        if (reds == nullptr) return fail("cannot make the GIF's palette", D_GIF_ERR_NOT_ENOUGH_MEM, why);
        for (int v = 0; v < 256; ++v) reds->Colors[v] = {static_cast<GifByteType>(v), 0, 0};
        EGifSetGifVersion(gif_, true);
        const bool screen_ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, reds) == GIF_OK;
        GifFreeMapObject(reds);
        if (!screen_ok) return fail("cannot write the GIF's screen", gif_->Error, why);
        // Loop for ever, as the show does.
        const GifByteType loop[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(gif_) != GIF_OK)
            return fail("cannot write the GIF's loop", gif_->Error, why);
        return true;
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
        const int w = right - left + 1;
        const int h = bottom - top + 1;

        // The delay that ends this frame at (frames_ + 1) ticks of show time, in centiseconds.
        const long long ends = (static_cast<long long>(frames_ + 1) * tick_ms + 5) / 10;
        const long long starts = (static_cast<long long>(frames_) * tick_ms + 5) / 10;
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(ends - starts), NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
            return fail("cannot write the timing of frame " + std::to_string(frames_ + 1), gif_->Error, why);
        if (EGifPutImageDesc(gif_, left, top, w, h, false, nullptr) != GIF_OK)
            return fail("cannot write frame " + std::to_string(frames_ + 1), gif_->Error, why);
        for (int y = top; y <= bottom; ++y) {
            GifPixelType* row = &current_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                          static_cast<std::size_t>(left)];
            if (EGifPutLine(gif_, row, w) != GIF_OK)
                return fail("cannot write frame " + std::to_string(frames_ + 1), gif_->Error, why);
        }
        if (std::ferror(stream_) != 0) return fail("cannot write frame " + std::to_string(frames_ + 1), 0, why);
        previous_.swap(current_);
        ++frames_;
        return true;
    }

    bool finish(std::string& why) override {
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        const bool written = std::ferror(stream_) == 0;
        const bool stream_closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (closed != GIF_OK || !written || !stream_closed) {
            why = "cannot write " + target_ + ": " + (closed != GIF_OK ? gif_error(error) : std::strerror(errno));
            file_.abandon();
            return false;
        }
        return file_.commit(why);
    }

    void abandon() override {
        if (gif_ != nullptr) {
            int error = 0;
            EGifCloseFile(gif_, &error);
            gif_ = nullptr;
        }
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
        file_.abandon();
    }

private:
    // Narrows the rectangle to the pixels where current_ differs from previous_.
    void changed_rectangle(int& left, int& top, int& right, int& bottom) const {
        const auto at = [&](const std::vector<GifPixelType>& v, int x, int y) {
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

    // Ends the recording after a failure, leaving nothing behind.
    bool fail(const std::string& what, int code, std::string& why) {
        why = what + " to " + target_ + ": " +
              (code != 0 ? gif_error(code) : std::ferror(stream_) != 0 ? std::strerror(errno) : "no reason given");
        abandon();
        return false;
    }

    std::string target_;
    output_file file_; // the temporary file (or the device) the stream writes
    int width_;
    int height_;
    std::vector<GifPixelType> previous_; // the shades of the last frame written
    std::vector<GifPixelType> current_;  // the shades of the frame being written
    std::FILE* stream_ = nullptr;
    GifFileType* gif_ = nullptr;
    int frames_ = 0;
};

} // namespace

std::unique_ptr<frame_sink> open_gif_sink(const std::string& target, int width, int height, std::string& why) {
    auto sink = std::make_unique<gif_sink>(target, width, height);
    if (!sink->start(why)) return nullptr;
    return sink;
}

} // namespace glowgrid
