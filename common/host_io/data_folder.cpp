/*
 * Finds the data from the program's place, not the working directory, and can move the process
 * there. An archive in the program's own folder marks a build's run directory; otherwise the
 * relative install paths apply. The move affects the whole process, so relative paths from the
 * user must go through absolute_path first.
 */
#include "host_io/data_folder.h"

#include "show_binding/show_binding.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifndef GLOWGRID_DATA_FROM_PROGRAM
// Joined to the program's folder: from /usr/lib/glowgrid it leads to /usr/share/glowgrid. A build
// may define another.
#define GLOWGRID_DATA_FROM_PROGRAM "../../share/glowgrid"
#endif
#ifndef GLOWGRID_DOCS_FROM_PROGRAM
#define GLOWGRID_DOCS_FROM_PROGRAM "../../share/doc/glowgrid"
#endif

namespace glowgrid {

bool holds_show_data(const std::string& folder) {
    std::error_code error;
    // With the error code overload, a folder that is missing or cannot be read gives false instead
    // of an exception.
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / "data" / "images.pak", error);
}

std::string data_folder() {
    const std::filesystem::path program_folder = std::filesystem::path(beside_program("")).parent_path();
    if (holds_show_data(program_folder.string())) return program_folder.string();
    const std::string installed = (program_folder / GLOWGRID_DATA_FROM_PROGRAM).lexically_normal().string();
    return holds_show_data(installed) ? installed : std::string();
}

std::string example_config_file() {
    const std::filesystem::path program_folder = std::filesystem::path(beside_program("")).parent_path();
    if (holds_show_data(program_folder.string())) return "docs/glowgrid.toml";
    // Only composed as text, without checking that the file exists.
    return (program_folder / GLOWGRID_DOCS_FROM_PROGRAM / "examples" / "glowgrid.toml").lexically_normal().string();
}

std::string example_show_file() {
    const std::filesystem::path program_folder = std::filesystem::path(beside_program("")).parent_path();
    if (holds_show_data(program_folder.string())) return "content/show.toml";
    return (program_folder / GLOWGRID_DATA_FROM_PROGRAM / "example-show" / "show.toml").lexically_normal().string();
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path == "-") return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

bool enter_data_folder(std::string& why) {
    const std::string folder = data_folder();
    // An empty folder skips chdir and counts as success.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        why = "cannot enter the data folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace glowgrid
