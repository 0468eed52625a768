// showrun: plays the show without a window. It loads libshowcore.so from its own
// folder, exactly as a host does, steps it in 42 ms ticks and prints the panel as
// text once a second, so the show can be watched or checked on any terminal.
//
//   showrun [--seconds N] [--fast] [--quiet]
//     --seconds N  show time to play (default 5)
//     --fast       do not wait between ticks
//     --quiet      print only the last frame
#include "own_folder.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int tick_ms = 42;

struct show_library {
    void (*main_initialize)();
    void (*main_step)();
    void (*main_render)();
    void (*main_destroy)();
    std::uint8_t* (*matrixaddr)();
};

template <typename F>
bool bind(void* lib, const char* name, F& out) {
    void* sym = dlsym(lib, name);
    if (sym == nullptr) {
        std::fprintf(stderr, "showrun: libshowcore.so has no entry point %s\n", name);
        return false;
    }
    out = reinterpret_cast<F>(sym);
    return true;
}

void print_panel(const std::uint8_t* panel, int tick) {
    // Five shades from dark to full, two characters per LED so the board looks square.
    static const char* const shades[] = {"  ", "..", "::", "oo", "@@"};
    std::printf("tick %d\n+", tick);
    for (int x = 0; x < 24; ++x) std::printf("--");
    std::printf("+\n");
    for (int y = 0; y < 24; ++y) {
        std::printf("|");
        for (int x = 0; x < 24; ++x) {
            const int v = panel[24 * y + x];
            std::printf("%s", shades[v == 0 ? 0 : v < 16 ? 1 : v < 32 ? 2 : v < 48 ? 3 : 4]);
        }
        std::printf("|\n");
    }
    std::printf("+");
    for (int x = 0; x < 24; ++x) std::printf("--");
    std::printf("+\n");
    std::fflush(stdout);
}

void sleep_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    bool fast = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds >= 0)) {
                std::fprintf(stderr, "showrun: --seconds needs a number of seconds, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            fast = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: showrun [--seconds N] [--fast] [--quiet]\n");
            return 2;
        }
    }

    const std::string path = own_folder() + "/libshowcore.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "showrun: cannot load the show library: %s\n", dlerror());
        return 1;
    }
    show_library show{};
    if (!bind(lib, "main_initialize", show.main_initialize) || !bind(lib, "main_destroy", show.main_destroy) ||
        !bind(lib, "matrixaddr", show.matrixaddr) || !bind(lib, "main_step", show.main_step) ||
        !bind(lib, "main_render", show.main_render))
        return 1;

    const std::uint8_t* panel = show.matrixaddr();
    show.main_initialize();
    show.main_render();

    const int ticks = static_cast<int>(seconds * 1000 / tick_ms);
    std::printf("showrun: playing %d ticks (%.1f s of show time) headless%s\n", ticks, ticks * tick_ms / 1000.0,
                fast ? ", as fast as possible" : "");
    for (int tick = 1; tick <= ticks; ++tick) {
        show.main_step();
        show.main_render();
        if (!quiet && tick % 24 == 0) print_panel(panel, tick);
        if (!fast) sleep_ms(tick_ms);
    }
    if (quiet || ticks % 24 != 0) print_panel(panel, ticks);
    show.main_destroy();
    dlclose(lib);
    return 0;
}
