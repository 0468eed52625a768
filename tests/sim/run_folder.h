// A fresh run folder for glowgrid in the temporary directory: the program, its board
// module and opening_length, a show library as libshowcore.so (the stand-in pattern show
// unless told otherwise), flare2.jpg, the archive and the fonts' glyph lists, removed
// again with everything in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class run_folder {
public:
    explicit run_folder(const char* show_library = PATTERN_SHOW_PATH) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("glowgrid-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_ / "data");
        std::filesystem::copy_file(GLOWGRID_PATH, path_ / "glowgrid");
        std::filesystem::copy_file(BOARD_MODULE_PATH, path_ / "libglowgrid_gl.so");
        std::filesystem::copy_file(OPENING_LENGTH_PATH, path_ / "opening_length");
        std::filesystem::copy_file(show_library, path_ / "libshowcore.so");
        std::filesystem::copy_file(SHOW_RUN_DIR "/flare2.jpg", path_ / "flare2.jpg");
        if (std::filesystem::exists(SHOW_RUN_DIR "/data/images.pak"))
            std::filesystem::copy_file(SHOW_RUN_DIR "/data/images.pak", path_ / "data" / "images.pak");
        std::filesystem::copy(SHOW_RUN_DIR "/fonts", path_ / "fonts", std::filesystem::copy_options::recursive);
    }
    ~run_folder() { std::filesystem::remove_all(path_); }
    run_folder(const run_folder&) = delete;
    run_folder& operator=(const run_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace test_support
