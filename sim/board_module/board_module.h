// The part of glowgrid that draws the 3-D board, with SDL and OpenGL, lives in a module of
// its own, libglowgrid_gl.so beside the program, which glowgrid loads only for the window
// and for recordings. Without it loaded, no SDL, OpenGL or EGL library is ever mapped
// (the terminal view and headless play). The module calls nothing in the program: what it
// needs of the player comes as arguments, what it gives are these interfaces.
#pragma once

#include "host/commands.h"
#include "host/frame_consumer.h"
#include "host/player.h"

#include <memory>
#include <string>

namespace glowgrid {

// A view the player waits through and hands its frames to: the window.
class live_view : public player_view, public frame_consumer {};

// A recording's pictures: each frame handed on is drawn for its tick (the camera at
// tick · 42 ms) and written.
class recording_output : public frame_consumer {
public:
    // True while every frame so far was written; otherwise false with the first failure,
    // and later frames are dropped.
    virtual bool healthy(std::string& why) const = 0;
    // Completes the recording and renames it to its target.
    virtual bool finish(std::string& why) = 0;
    // Removes everything written so far; the target stays untouched.
    virtual void abandon() = 0;
};

struct board_module {
    // Opens the window titled "glowgrid" (400 × 400 at first, resizable), its OpenGL 3.3
    // context and the scene; its keys go to `apply` (on the player thread, from within
    // wait). Nothing with a one-line reason when any of it fails.
    std::unique_ptr<live_view> (*open_window)(void (*apply)(command), std::string& why);
    // Opens the recording `file` (its kind checked by recording_kind_of) with pictures of
    // width × height, an offscreen OpenGL context and the scene. Nothing with a reason.
    std::unique_ptr<recording_output> (*open_recording)(const std::string& file, int width, int height,
                                                        std::string& why);
};

inline constexpr const char* board_module_file = "libglowgrid_gl.so";
inline constexpr const char* board_module_entry = "glowgrid_board_module";

// The program's side: loads the module from the program's folder once and returns its
// entry points; nothing with a one-line reason. It stays loaded until the program ends.
const board_module* load_board_module(std::string& why);

// Whether this session has a display a window can be shown on (X11 or Wayland, or a
// video driver named in SDL_VIDEODRIVER).
bool display_available();

} // namespace glowgrid
