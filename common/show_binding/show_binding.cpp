#include "show_binding/show_binding.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

// Reads exactly `size` bytes at `offset`; false when the file has fewer.
bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Checks what the loader cannot: that `file` is a regular file and, when it is a 64-bit
// ELF file, that its program headers and every segment the loader maps lie within it.
// A file cut short would be mapped past its end, and the first touch there is SIGBUS.
// Anything else that is wrong with the file is left to the loader, which says what.
bool file_can_be_mapped(const char* file, std::string& why) {
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat info{};
    bool ok = fstat(fd, &info) == 0;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t needed = 0;
    const char* what = "";
    Elf64_Ehdr header{};
    if (ok && !S_ISREG(info.st_mode)) {
        why = std::string("cannot load ") + file + ": not a regular file";
        ok = false;
    } else if (ok && read_at(fd, &header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
               header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        needed = header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
        what = "its program headers";
        for (unsigned i = 0; i < header.e_phnum && needed <= size; ++i) {
            Elf64_Phdr segment{};
            if (!read_at(fd, &segment, sizeof segment, header.e_phoff + i * sizeof(Elf64_Phdr))) break;
            if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > needed) {
                needed = segment.p_offset + segment.p_filesz;
                what = "its loaded segments";
            }
        }
        if (needed > size) {
            why = std::string("cannot load ") + file + ": the file is cut short: it has " + std::to_string(size) +
                  " bytes, " + what + " need " + std::to_string(needed);
            ok = false;
        }
    }
    close(fd);
    return ok || why.empty();
}

} // namespace

std::string beside_program(const char* file) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return file;
    path[n] = '\0';
    std::string folder(path);
    return folder.substr(0, folder.rfind('/') + 1) + file;
}

bool load_show(const char* file, show_library& library, std::string& why) {
    library = {};
    if (!file_can_be_mapped(file, why)) return false;
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        why = std::string("cannot load ") + file + ": " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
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
    bound.panel = bound.matrixaddr();
    if (bound.panel == nullptr) {
        why = std::string(file) + ": matrixaddr gives a null panel address";
        dlclose(handle);
        return false;
    }
    library = bound;
    return true;
}

void unload_show(show_library& library) {
    if (library.handle != nullptr) dlclose(library.handle);
    library = {};
}

} // namespace glowgrid
