// The idle benchmark's peer: a board module whose window never waits for events, so the
// player's loop spins between ticks. glowgrid_figures runs glowgrid with it in place of
// libglowgrid_gl.so, to show what waiting saves.
#include "board/board_recording.h"
#include "board/window_view.h"

namespace {

using namespace glowgrid;

class never_sleeping_window final : public live_view {
public:
    explicit never_sleeping_window(std::unique_ptr<live_view> window) : window_(std::move(window)) {}
    bool wait(std::chrono::microseconds, int wake_fd) override { return window_->wait({}, wake_fd); }
    void consume(const frame& shown) override { window_->consume(shown); }

private:
    std::unique_ptr<live_view> window_;
};

std::unique_ptr<live_view> open_never_sleeping_window(void (*apply)(command), std::string& why) {
    std::unique_ptr<live_view> window = open_window_view(apply, why);
    if (window == nullptr) return nullptr;
    return std::make_unique<never_sleeping_window>(std::move(window));
}

constexpr board_module entry_points{&open_never_sleeping_window, &open_board_recording};

} // namespace

extern "C" __attribute__((visibility("default"))) const board_module* glowgrid_board_module() { return &entry_points; }
