// The window view. Start-up opens the window and its OpenGL context, builds the scene,
// loads the show and renders it once. The loop then waits for one window event at most
// until the next tick is due, steps the show in whole 42 ms ticks, renders it once,
// copies the panel and draws the board. Shut-down releases all of it in reverse.
#include "views/window_view.h"

#include "host/exit_status.h"
#include "host/keys.h"
#include "board/panel_renderer.h"
#include "host/show_session.h"
#include "host/tick_clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <SDL.h>

namespace glowgrid {
namespace {

constexpr const char* title = "glowgrid";
constexpr int window_x = 337;
constexpr int window_y = 209;
constexpr int window_side = 400;

#ifdef GLOWGRID_NEVER_SLEEPS
// Built so only as the idle benchmark's peer: the loop polls and never waits.
constexpr bool never_sleeps = true;
#else
constexpr bool never_sleeps = false;
#endif

// View settings changed by the keys, read by every frame.
constinit float red_factor = 1.0f;  // multiplies red; swapped with blue_factor by C
constinit float blue_factor = 0.0f; // multiplies blue
constinit bool flares_enabled = true; // toggled by F

// The window, its context and whether the scene exists; set by start-up, released by
// shut-down (or by a failing start-up, in reverse).
constinit SDL_Window* window = nullptr;
constinit SDL_GLContext gl_context = nullptr;
constinit bool scene_ready = false;

// Last stepping and skipped time of the tick loop.
constinit tick_clock ticks{};

// The video back ends that show a window a person can see, for the displays this
// session has. Without any, SDL would fall back to drawing nowhere.
std::string visible_drivers() {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
    return drivers + "kmsdrm";
}

bool open_window(std::string& why) {
    // SDL_VIDEODRIVER in the environment still overrides this choice.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, visible_drivers().c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display to open a window on: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow(title, window_x, window_y, window_side, window_side, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        why = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    gl_context = SDL_GL_CreateContext(window);
    if (gl_context == nullptr) {
        why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    return true;
}

void close_window() {
    if (gl_context != nullptr) SDL_GL_DeleteContext(gl_context);
    if (window != nullptr) SDL_DestroyWindow(window);
    gl_context = nullptr;
    window = nullptr;
    SDL_Quit();
}

// Ends a failed start-up: one line saying why, everything made so far released.
int fail(const std::string& why) {
    std::fprintf(stderr, "glowgrid: %s\n", why.c_str());
    close_show();
    if (scene_ready) release_scene();
    scene_ready = false;
    close_window();
    return e_fail;
}

void draw_board() {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const board_view view{panel_copy(), red_factor, blue_factor, flares_enabled};
    draw_frame(view, monotonic_ms(), width, height);
    SDL_GL_SwapWindow(window);
}

void handle_event(const SDL_Event& event, bool& quit) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        quit = true;
        return;
    }
    if (event.type != SDL_KEYDOWN) return;
    switch (action_for_key(event.key.keysym.sym)) {
    case key_action::quit: quit = true; break;
    case key_action::swap_colours: std::swap(red_factor, blue_factor); break;
    case key_action::toggle_flares: flares_enabled = !flares_enabled; break;
    case key_action::skip_second: add_skip(ticks, 1000); break;
    case key_action::pause: toggle_pause(ticks); break;
    case key_action::single_step:
        if (single_step(ticks, show_entry_points())) {
            copy_panel();
            draw_board();
        }
        break;
    case key_action::none: break;
    }
}

} // namespace

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

int run_window() {
    // Start-up: window and context, scene, show library, first render.
    std::string why;
    if (!open_window(why)) return fail(why);
    if (!setup_scene(flare_texture_file, why)) return fail(why);
    scene_ready = true;
    if (!open_show(why)) return fail(why);

    // Tick loop: one event per pass, then whole ticks of the show and one frame.
    bool quit = false;
    ticks = start_clock(monotonic_ms());
    const show_calls calls = show_entry_points();
    while (!quit) {
        // Sleeps until an event comes or the next tick is due, never longer.
        SDL_Event event;
        const std::uint32_t wait = never_sleeps ? 0 : ms_until_due(ticks, monotonic_ms());
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0)
            handle_event(event, quit);
        if (step_and_render(ticks, monotonic_ms(), calls)) {
            copy_panel();
            draw_board();
        }
    }

    // Shut-down: the show, its library, the scene, the window.
    close_show();
    release_scene();
    scene_ready = false;
    close_window();
    return 0;
}

} // namespace glowgrid
