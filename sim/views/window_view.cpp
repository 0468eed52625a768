// The window view. Start-up opens the window and its OpenGL context and builds the scene;
// shut-down releases both in reverse. Between frames the view waits for window events;
// the player decides when a frame is due.
#include "views/window_view.h"

#include "board/panel_renderer.h"
#include "host/tick_clock.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <SDL.h>

namespace glowgrid {
namespace {

constexpr const char* title = "glowgrid";
constexpr int window_x = 337;
constexpr int window_y = 209;
constexpr int window_side = 400;

// The video back ends that show a window a person can see, for the displays this
// session has. Without any, SDL would fall back to drawing nowhere.
std::string visible_drivers() {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
    return drivers + "kmsdrm";
}

class window_view final : public live_view {
public:
    explicit window_view(void (*apply)(command)) : apply_(apply) {}

    ~window_view() override {
        if (scene_ready_) release_scene();
        if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (video_ready_) SDL_Quit();
    }

    window_view(const window_view&) = delete;
    window_view& operator=(const window_view&) = delete;

    bool open(std::string& why) {
        // SDL_VIDEODRIVER in the environment still overrides this choice.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, visible_drivers().c_str());
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = std::string("no display to open a window on: ") + SDL_GetError();
            SDL_Quit();
            return false;
        }
        video_ready_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(title, window_x, window_y, window_side, window_side,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window_ == nullptr) {
            why = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        gl_context_ = SDL_GL_CreateContext(window_);
        if (gl_context_ == nullptr) {
            why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        scene_ready_ = true;
        return setup_scene(flare_texture_file, why);
    }

    // Window events cannot wake on a descriptor; `time` is at most a tick, so what was
    // posted is seen within one. SDL waits in whole milliseconds: the part of one that is
    // left is slept after, so the tick is not late.
    bool wait(std::chrono::microseconds time, int) override {
        SDL_Event event;
        const auto whole = std::chrono::floor<std::chrono::milliseconds>(time);
        if (SDL_WaitEventTimeout(&event, static_cast<int>(whole.count())) == 0) {
            std::this_thread::sleep_for(time - whole);
            return true;
        }
        do handle(event);
        while (!quit_ && SDL_PollEvent(&event) != 0);
        return true;
    }

    void consume(const frame& shown) override {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        const board_view view{shown.panel, shown.view.red_factor, shown.view.blue_factor, shown.view.glow};
        draw_frame(view, monotonic_ms(), width, height);
        SDL_GL_SwapWindow(window_);
    }

private:
    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            quit_ = true;
            apply_(command::quit);
            return;
        }
        if (event.type != SDL_KEYDOWN) return;
        if (const auto c = command_for_key(event.key.keysym.sym)) {
            if (*c == command::quit) quit_ = true;
            apply_(*c);
        }
    }

    void (*apply_)(command);
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_context_ = nullptr;
    bool video_ready_ = false;
    bool scene_ready_ = false; // release_scene is safe after a failed set-up
    bool quit_ = false;
};

} // namespace

std::unique_ptr<live_view> open_window_view(void (*apply)(command), std::string& why) {
    auto view = std::make_unique<window_view>(apply);
    if (!view->open(why)) return nullptr;
    return view;
}

} // namespace glowgrid
