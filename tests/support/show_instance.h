// A private copy of the built libshowcore.so, loaded with dlopen: every instance has
// its own panel, lists, script and generator, exactly as a freshly started host sees them.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {

class show_instance {
public:
    // Loads the library and looks up its entry points but calls none of them, so a test must call
    // initialize itself.
    show_instance() {
        static int counter = 0;
        // dlopen hands back the already loaded library when given the same file again, so each
        // instance needs a file of its own. The process id keeps parallel test processes apart,
        // the counter the instances within one.
        copy_ = std::filesystem::temp_directory_path() /
                ("showcore-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".so");
        std::filesystem::copy_file(SHOWCORE_PATH, copy_, std::filesystem::copy_options::overwrite_existing);
        // RTLD_LOCAL keeps this copy's symbols from serving libraries loaded later.
        handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        initialize = resolve<void (*)()>("main_initialize");
        step = resolve<void (*)()>("main_step");
        render = resolve<void (*)()>("main_render");
        destroy = resolve<void (*)()>("main_destroy");
        matrixaddr = resolve<std::uint8_t* (*)()>("matrixaddr");
    }
    // The entry points and the pointer from matrixaddr must not be used after this.
    ~show_instance() {
        dlclose(handle_);
        std::filesystem::remove(copy_);
    }
    // A copy would close the same handle and remove the same file twice.
    show_instance(const show_instance&) = delete;
    show_instance& operator=(const show_instance&) = delete;

    void (*initialize)() = nullptr;
    void (*step)() = nullptr;
    void (*render)() = nullptr;
    void (*destroy)() = nullptr;
    std::uint8_t* (*matrixaddr)() = nullptr;

private:
    template <typename F>
    F resolve(const char* name) {
        void* sym = dlsym(handle_, name);
        if (sym == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
        return reinterpret_cast<F>(sym);
    }

    std::filesystem::path copy_;
    void* handle_ = nullptr;
};

} // namespace test_support
