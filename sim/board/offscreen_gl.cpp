#include "board/offscreen_gl.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

namespace glowgrid {
namespace {

// The EGL display and context while open; set by open_offscreen, cleared by close.
constinit EGLDisplay display = nullptr;
constinit EGLContext context = nullptr;
// The framebuffer and its colour storage, and its size in pixels.
constinit GLuint framebuffer = 0;
constinit GLuint colour_buffer = 0;
constinit int frame_width = 0;
constinit int frame_height = 0;

EGLDisplay find_display() {
    // Surfaceless needs no display server; the default display is the fallback where the
    // platform extension is missing.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

std::string egl_failure(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

} // namespace

bool open_offscreen(int width, int height, std::string& why) {
    display = find_display();
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
        why = egl_failure("no EGL display for offscreen drawing");
        display = EGL_NO_DISPLAY;
        return false;
    }
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        why = egl_failure("EGL offers no desktop OpenGL");
        close_offscreen();
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_FALSE) {
        why = egl_failure("no OpenGL 3.3 core context without a window");
        close_offscreen();
        return false;
    }
    frame_width = width;
    frame_height = height;
    glGenRenderbuffers(1, &colour_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        why = "the offscreen framebuffer is incomplete";
        close_offscreen();
        return false;
    }
    return true;
}

void read_offscreen(rgb_image& image) {
    image.width = frame_width;
    image.height = frame_height;
    image.pixels.resize(static_cast<std::size_t>(frame_width) * static_cast<std::size_t>(frame_height) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame_width, frame_height, GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
    // GL counts rows from the bottom; pictures start at the top.
    const auto stride = static_cast<std::ptrdiff_t>(frame_width) * 3;
    const auto row = [&](int y) { return image.pixels.begin() + y * stride; };
    for (int y = 0; y < frame_height / 2; ++y) std::swap_ranges(row(y), row(y + 1), row(frame_height - 1 - y));
}

rgb_image read_offscreen() {
    rgb_image image;
    read_offscreen(image);
    return image;
}

void close_offscreen() {
    if (context != EGL_NO_CONTEXT) {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        if (colour_buffer != 0) glDeleteRenderbuffers(1, &colour_buffer);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    // The display stays initialised for the rest of the process (opening again reuses
    // it): terminating it unloads the driver, and the leak checker could then no longer
    // tell the driver's own lasting allocations from ours.
    if (display != EGL_NO_DISPLAY) eglReleaseThread();
    framebuffer = colour_buffer = 0;
    context = EGL_NO_CONTEXT;
    display = EGL_NO_DISPLAY;
    frame_width = frame_height = 0;
}

} // namespace glowgrid
