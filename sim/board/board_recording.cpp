/*
 * Turns each frame handed on into a picture and passes it to a frame sink. The factory opens the
 * sink, then the offscreen context and scene, and returns nothing if either step fails. After that
 * each consume draws, reads the pixels back and writes them. Since consume returns nothing, a
 * failed write is kept in why_ and reported by healthy.
 */
#include "board/board_recording.h"

#include "board/offscreen_gl.h"
#include "board/panel_renderer.h"
#include "host/tick_clock.h"
#include "board/frame_sink.h"

namespace glowgrid {
namespace {

class board_recording final : public recording_output {
public:
    board_recording(std::unique_ptr<frame_sink> sink, int width, int height)
        : sink_(std::move(sink)), width_(width), height_(height) {}

    ~board_recording() override {
        // The scene goes before the context, because its OpenGL objects can only be deleted while
        // their context exists.
        if (drawing_) {
            release_scene();
            close_offscreen();
        }
    }

    board_recording(const board_recording&) = delete;
    board_recording& operator=(const board_recording&) = delete;

    bool start_drawing(std::string& why) {
        // Set before the attempt, so the destructor also cleans up after a start that failed
        // halfway.
        drawing_ = true;
        return open_offscreen(width_, height_, why) && setup_scene(flare_texture_file, why);
    }

    // The camera follows show time: tick n is seen at n · 42 ms.
    void consume(const frame& shown) override {
        // A sink abandons its output when a write fails, so later frames are dropped.
        if (!why_.empty()) return;
        const board_view view{shown.panel, shown.view.red_factor(), shown.view.blue_factor(), shown.view.glow};
        draw_frame(view, static_cast<std::uint32_t>(shown.tick * tick_ms), width_, height_);
        read_offscreen(picture_);
        // An empty why_ means healthy, so a failure without a reason gets one here.
        if (!sink_->write(picture_, why_) && why_.empty()) why_ = "cannot write the recording";
    }

    bool healthy(std::string& why) const override {
        if (why_.empty()) return true;
        why = why_;
        return false;
    }

    bool finish(std::string& why) override { return sink_->finish(why); }
    void abandon() override { sink_->abandon(); }

private:
    std::unique_ptr<frame_sink> sink_;
    int width_;
    int height_;
    bool drawing_ = false;
    rgb_image picture_; // each frame, read back into the same storage
    std::string why_;   // the first failure to write
};

} // namespace

std::unique_ptr<recording_output> open_board_recording(const std::string& file, int width, int height,
                                                       std::string& why) {
    std::unique_ptr<frame_sink> sink = open_frame_sink(file, width, height, why);
    if (sink == nullptr) return nullptr;
    auto recording = std::make_unique<board_recording>(std::move(sink), width, height);
    if (!recording->start_drawing(why)) {
        recording->abandon();
        return nullptr;
    }
    return recording;
}

} // namespace glowgrid
