/*
 * Finds a library in the program's own folder, opens it and looks up its entry points by name. The
 * show_library holds the dlopen handle until unload_show closes it.
 */
#include "host/show_binding.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace glowgrid {
namespace {

template <typename F>
bool bind(void* handle, const char* name, F& entry, const char* file, std::string& why) {
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        why = std::string(file) + " has no entry point " + name;
        return false;
    }
    entry = reinterpret_cast<F>(address);
    return true;
}

} // namespace

std::string beside_program(const char* file) {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return file;
    path[n] = '\0';
    std::string folder(path);
    // The slash stays: /opt/g/glowgrid gives /opt/g/ plus file.
    return folder.substr(0, folder.rfind('/') + 1) + file;
}

bool load_show(const char* file, show_library& library, std::string& why) {
    library = {};
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        why = std::string("cannot load ") + file + ": " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    // Filled aside, so that a missing entry point leaves library empty instead of half bound.
    show_library bound{};
    bound.handle = handle;
    if (!bind(handle, "main_initialize", bound.main_initialize, file, why) ||
        !bind(handle, "main_destroy", bound.main_destroy, file, why) ||
        !bind(handle, "matrixaddr", bound.matrixaddr, file, why) ||
        !bind(handle, "main_step", bound.main_step, file, why) ||
        !bind(handle, "main_render", bound.main_render, file, why)) {
        dlclose(handle);
        return false;
    }
    library = bound;
    return true;
}

void unload_show(show_library& library) {
    if (library.handle != nullptr) dlclose(library.handle);
    // Clearing the handle makes a second unload do nothing.
    library = {};
}

} // namespace glowgrid
