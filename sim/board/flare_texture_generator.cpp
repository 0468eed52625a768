// Writes the flare sprites' glow picture as a JPEG at build time:
//   flare_texture_generator OUTPUT.jpg
#include "host_io/flare_glow.h"
#include "board/jpeg_file.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flare_texture_generator OUTPUT.jpg\n");
        return 2;
    }
    const glowgrid::rgb_image glow = glowgrid::make_flare_glow(glowgrid::flare_glow_side);
    std::string why;
    if (!glowgrid::write_jpeg(argv[1], glow, 95, why)) {
        std::fprintf(stderr, "flare_texture_generator: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
