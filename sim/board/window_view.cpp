// The window view. Start-up opens the window and its OpenGL context and builds the scene;
// shut-down releases both in reverse. Between frames the view waits for window events;
// the player decides when a frame is due. What only the window has (its size, full
// screen, the camera a person turns, the display curve) changes the picture at once: the
// last frame is drawn again, so a paused show follows the hand as a running one does.
#include "board/window_view.h"

#include "board/camera.h"
#include "board/panel_renderer.h"
#include "host/tick_clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <SDL.h>
// Last: it brings Xlib and its macros.
#include <SDL_syswm.h>

namespace glowgrid {
namespace {

constexpr const char* title = "glowgrid";
constexpr int window_x = 337;
constexpr int window_y = 209;
constexpr int window_side = 400;
constexpr int window_smallest = 120;

// The keys only the window has; the others are the player's commands.
constexpr SDL_Keycode full_screen_key = SDLK_F11; // full screen on and off
constexpr SDL_Keycode orbit_key = SDLK_o;         // the camera back on its orbit, at its distance
constexpr SDL_Keycode curve_key = SDLK_g;         // the display curve on and off

// A drag across the window's shorter side turns the camera by this many radians.
constexpr float turn_per_side = 2.0f;

// The video back ends that show a window a person can see, for the displays this
// session has. Without any, SDL would fall back to drawing nowhere.
std::string visible_drivers() {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
    return drivers + "kmsdrm";
}

// The X window of `window` when the session is X11 without a window manager (no
// _NET_SUPPORTING_WM_CHECK on the root window): nobody would answer a request for full
// screen, and SDL would change its idea of the window's size and not the window.
// Without a window manager the window is the root's child, its position the screen's.
struct x11_window {
    Display* display;
    Window window;
};
std::optional<x11_window> unmanaged_x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* display = info.info.x11.display;
    const x11_window own{display, info.info.x11.window};
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return own;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &items, &left, &value);
    const bool managed = got == Success && type == XA_WINDOW && items == 1;
    if (value != nullptr) XFree(value);
    if (managed) return std::nullopt;
    return own;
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
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                                       SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) {
            why = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, window_smallest, window_smallest);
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
        // Once for all that came: a drag sends many motions between two ticks.
        if (redraw_ && !quit_ && shown_) draw();
        redraw_ = false;
        return true;
    }

    void consume(const frame& shown) override {
        std::copy(shown.panel.begin(), shown.panel.end(), panel_.begin());
        settings_ = shown.view;
        shown_ = true;
        draw();
    }

private:
    void draw() {
        const auto [width, height] = drawable_size();
        if (width <= 0 || height <= 0) return;
        const board_view view{panel_, settings_.red_factor(), settings_.blue_factor(), settings_.glow, curve_};
        const std::uint32_t ms = monotonic_ms();
        if (hand_.held || hand_.zoom != 1.0f)
            draw_frame_from(view, eye_of(hand_, ms), width, height);
        else
            draw_frame(view, ms, width, height);
        SDL_GL_SwapWindow(window_);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            apply_(command::quit);
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                quit_ = true;
                apply_(command::quit);
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                redraw_ = true;
            }
            return;
        case SDL_MOUSEMOTION:
            if ((event.motion.state & SDL_BUTTON_LMASK) != 0) turn(event.motion.xrel, event.motion.yrel);
            return;
        case SDL_MOUSEWHEEL: {
            const float notches = event.wheel.preciseY * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
            hand_ = camera_zoomed(hand_, notches);
            redraw_ = true;
            return;
        }
        case SDL_KEYDOWN:
            key(event.key.keysym.sym);
            return;
        default:
            return;
        }
    }

    void key(SDL_Keycode pressed) {
        if (pressed == full_screen_key) {
            toggle_full_screen();
            redraw_ = true;
            return;
        }
        // Letters come as lower-case key codes whatever Shift and Caps Lock say.
        if (pressed == orbit_key) {
            hand_ = camera_hand{};
            redraw_ = true;
            return;
        }
        if (pressed == curve_key) {
            curve_ = !curve_;
            redraw_ = true;
            return;
        }
        if (const auto c = command_for_key(pressed)) {
            if (*c == command::quit) quit_ = true;
            apply_(*c);
        }
    }

    // Full screen through the window manager; where none answers (an X session without
    // one, as a board's own machine may run), the window covers its display itself and
    // goes back to where it was after.
    void toggle_full_screen() {
        if (covering_) {
            if (const auto own = unmanaged_x11_window(window_)) {
                XMoveResizeWindow(own->display, own->window, windowed_.x, windowed_.y,
                                  static_cast<unsigned>(windowed_.w), static_cast<unsigned>(windowed_.h));
                XFlush(own->display);
            }
            covering_ = false;
            return;
        }
        if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            SDL_SetWindowFullscreen(window_, 0);
            return;
        }
        const auto own = unmanaged_x11_window(window_);
        if (!own) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        // Asked of the X server: SDL does not follow every move of a window nobody manages.
        XWindowAttributes now{};
        SDL_Rect display{};
        if (XGetWindowAttributes(own->display, own->window, &now) == 0 ||
            SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) != 0)
            return;
        windowed_ = {now.x, now.y, now.width, now.height};
        XMoveResizeWindow(own->display, own->window, display.x, display.y, static_cast<unsigned>(display.w),
                          static_cast<unsigned>(display.h));
        XRaiseWindow(own->display, own->window);
        XFlush(own->display);
        covering_ = true;
    }

    // The window's size in pixels, which a high-resolution screen makes larger than its
    // size in window units.
    std::pair<int, int> drawable_size() const {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        return {width, height};
    }

    // A drag of dx, dy window units: the shorter side is turn_per_side radians.
    void turn(int dx, int dy) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        const float per_unit = turn_per_side / static_cast<float>(std::max(std::min(width, height), 1));
        hand_ = camera_dragged(hand_, monotonic_ms(), static_cast<float>(dx) * per_unit,
                               static_cast<float>(dy) * per_unit);
        redraw_ = true;
    }

    void (*apply_)(command);
    std::array<std::uint8_t, show::panel_bytes> panel_{}; // the last frame's panel, drawn again on a change
    view_settings settings_{};                            // ... and its settings
    bool shown_ = false;                                  // a frame has come
    camera_hand hand_{};                                  // the camera as a person moved it
    bool curve_ = false;                                  // the display curve (G)
    bool covering_ = false;                               // full screen without a window manager ...
    SDL_Rect windowed_{};                                 // ... and where the window was before, in pixels
    bool redraw_ = false;                                 // what the events did changes the picture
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
