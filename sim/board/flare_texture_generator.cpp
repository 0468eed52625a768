// Writes the flare sprites' glow picture as a JPEG at build time:
//   flare_texture_generator OUTPUT.jpg
#include "host_io/flare_glow.h"
#include "board/jpeg_file.h"
#include "host_io/command_line.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string output;
    CLI::App app{"Writes the glow picture of the board's flare sprites as a JPEG (a build step).",
                 "flare_texture_generator"};
    app.add_option("OUTPUT.jpg", output, "The picture to write")->required();
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;
    const glowgrid::rgb_image glow = glowgrid::make_flare_glow(glowgrid::flare_glow_side);
    std::string why;
    if (!glowgrid::write_jpeg(output.c_str(), glow, 95, why)) {
        std::fprintf(stderr, "flare_texture_generator: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
