/*
 * Opens the drawing module beside the program at run time and keeps its entry points for later
 * calls; also tells from the environment whether a window has a display.
 */
#include "board_module/board_module.h"

#include "show_binding/show_binding.h"

#include <dlfcn.h>

#include <cstdlib>

namespace glowgrid {

const board_module* load_board_module(std::string& why) {
    // Set only on success, so a failed load is tried again on the next call.
    static const board_module* loaded = nullptr;
    if (loaded != nullptr) return loaded;
    const std::string path = beside_program(board_module_file);
    // RTLD_NOW makes an unresolved function fail here, with a reason, not at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        why = "cannot load " + path + ": " + (error != nullptr ? error : "unknown error");
        return nullptr;
    }
    using entry_type = const board_module* (*)();
    const auto entry = reinterpret_cast<entry_type>(dlsym(handle, board_module_entry));
    if (entry == nullptr) {
        why = path + " has no entry point " + board_module_entry;
        dlclose(handle);
        return nullptr;
    }
    loaded = entry();
    return loaded;
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset.
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

} // namespace glowgrid
