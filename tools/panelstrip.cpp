// panelstrip: plays the show headless, as a host does, and draws the panel at chosen
// ticks as a strip of frames on one PNG, for a person to look at.
//
//   panelstrip [--per-row N] OUT.png TICKS...
//     TICKS  tick numbers (the frame after that many steps), or ranges FIRST-LAST or
//            FIRST-LAST/STEP, e.g. 1-198/12
//     --per-row N  frames side by side (default 8)
//
// Prints the ticks in the order they were drawn.
#include "panel_png.h"

#include "own_folder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool parse_number(const char*& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    if (end == text || out < 0) return false;
    text = end;
    return true;
}

// Adds the ticks of one argument ("40", "1-198", "1-198/12"); false when malformed.
bool parse_ticks(const char* text, std::vector<long>& ticks) {
    long first = 0;
    if (!parse_number(text, first)) return false;
    long last = first;
    long every = 1;
    if (*text == '-') {
        ++text;
        if (!parse_number(text, last) || last < first) return false;
        if (*text == '/') {
            ++text;
            if (!parse_number(text, every) || every == 0) return false;
        }
    }
    if (*text != '\0') return false;
    for (long t = first; t <= last; t += every) ticks.push_back(t);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: panelstrip [--per-row N] OUT.png TICKS...  (TICKS: N, A-B or A-B/STEP)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    panel_png::layout how;
    std::string out;
    std::vector<long> ticks;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--per-row") == 0 && i + 1 < argc) {
            how.frames_per_row = std::atoi(argv[++i]);
            if (how.frames_per_row < 1) return usage();
        } else if (out.empty()) {
            out = argv[i];
        } else if (!parse_ticks(argv[i], ticks)) {
            std::fprintf(stderr, "panelstrip: '%s' is not a tick or a range of ticks\n", argv[i]);
            return 2;
        }
    }
    if (out.empty() || ticks.empty()) return usage();
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());

    const std::string path = own_folder() + "/libshowcore.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "panelstrip: cannot load the show library: %s\n", dlerror());
        return 1;
    }
    using routine = void (*)();
    const auto initialize = reinterpret_cast<routine>(dlsym(lib, "main_initialize"));
    const auto step = reinterpret_cast<routine>(dlsym(lib, "main_step"));
    const auto render = reinterpret_cast<routine>(dlsym(lib, "main_render"));
    const auto destroy = reinterpret_cast<routine>(dlsym(lib, "main_destroy"));
    const auto matrixaddr = reinterpret_cast<std::uint8_t* (*)()>(dlsym(lib, "matrixaddr"));
    if (!initialize || !step || !render || !destroy || !matrixaddr) {
        std::fprintf(stderr, "panelstrip: libshowcore.so lacks one of the five entry points\n");
        return 1;
    }

    const std::uint8_t* panel = matrixaddr();
    initialize();
    render();
    std::vector<panel_png::frame> frames;
    long tick = 0;
    for (const long wanted : ticks) {
        for (; tick < wanted; ++tick) step();
        render();
        auto& f = frames.emplace_back();
        std::copy_n(panel, f.size(), f.begin());
        std::printf("%ld ", wanted);
    }
    std::printf("\n");
    destroy();
    dlclose(lib);

    const std::string error = panel_png::write_frames(out, frames, how);
    if (!error.empty()) {
        std::fprintf(stderr, "panelstrip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
