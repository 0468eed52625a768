// Binding to the show library at run time: libshowcore.so from the program's own
// folder, the five entry points looked up by name.
#pragma once

#include <cstdint>
#include <string>

namespace glowgrid {

// The five entry points, in the order they are looked up.
struct show_library {
    void* handle = nullptr;
    void (*main_initialize)() = nullptr;
    void (*main_destroy)() = nullptr;
    std::uint8_t* (*matrixaddr)() = nullptr;
    void (*main_step)() = nullptr;
    void (*main_render)() = nullptr;
    // The panel buffer as matrixaddr gives it, asked once by load_show; never null.
    std::uint8_t* panel = nullptr;
};

inline constexpr const char* show_library_file = "libshowcore.so";

// The path of `file` in the folder of the running program (the file need not exist).
// The loader's own search of the program's RUNPATH is not used: a sanitizer build loads
// on the program's behalf and the loader then searches without it.
std::string beside_program(const char* file);

// Loads `file`, looks up main_initialize, main_destroy, matrixaddr, main_step and
// main_render in that order, and asks matrixaddr for the panel. On the first failure
// returns false with `why` set to one line and nothing loaded: a file that is not a
// regular one, or an ELF file cut short so that its loaded segments reach past its end
// (mapping it would end the host with SIGBUS), the loader's own text, the name of a
// missing entry point, or a null panel address.
//
// What cannot be checked: the library is code that the host runs in its own process.
// A library that crashes, loops, writes outside its panel or returns a panel shorter
// than 576 bytes takes the host down with it.
bool load_show(const char* file, show_library& library, std::string& why);

// Unloads the library; the entry points are cleared.
void unload_show(show_library& library);

} // namespace glowgrid
