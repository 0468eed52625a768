#include "panel_png.h"

#include "host/picture_colour.h"
#include "host/png_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace panel_png {
namespace {

constexpr int board = show::board_side;
constexpr int subsamples = 4; // per axis, for smooth disc edges
constexpr std::uint8_t grey = 48;

// Fraction of each pixel of one LED's square covered by its disc, pitch x pitch
// values, the same for every LED.
std::vector<double> disc_coverage(int pitch) {
    const double radius = pitch * 0.4;
    const double centre = pitch / 2.0;
    std::vector<double> cover(static_cast<std::size_t>(pitch) * pitch);
    for (int py = 0; py < pitch; ++py)
        for (int px = 0; px < pitch; ++px) {
            int inside = 0;
            for (int sy = 0; sy < subsamples; ++sy)
                for (int sx = 0; sx < subsamples; ++sx) {
                    const double x = px + (sx + 0.5) / subsamples - centre;
                    const double y = py + (sy + 0.5) / subsamples - centre;
                    if (x * x + y * y <= radius * radius) ++inside;
                }
            cover[static_cast<std::size_t>(py) * pitch + px] = static_cast<double>(inside) / (subsamples * subsamples);
        }
    return cover;
}

} // namespace

std::string write_frames(const std::string& path, std::span<const show::panel_frame> frames, const layout& how) {
    if (frames.empty()) return "no frames to draw";
    if (how.frames_per_row < 1 || how.led_pitch < 2 || how.gap < 0) return "bad layout";
    const long per_row = std::min<long>(how.frames_per_row, static_cast<long>(frames.size()));
    const long rows = (static_cast<long>(frames.size()) + per_row - 1) / per_row;
    const long side = board * how.led_pitch;
    const long width = per_row * side + (per_row + 1) * how.gap;
    const long height = rows * side + (rows + 1) * how.gap;
    if (width > 1000000 || height > 1000000) return "a picture of " + std::to_string(width) + " x " +
                                                     std::to_string(height) + " pixels is too large for a PNG file";

    // Every pixel of an LED's square at every level, worked out once: the picture is
    // then copied together from these.
    const std::size_t square = static_cast<std::size_t>(how.led_pitch) * static_cast<std::size_t>(how.led_pitch);
    const std::vector<double> cover = disc_coverage(how.led_pitch);
    std::vector<std::uint8_t> shaded(64 * square * 3);
    for (std::size_t level = 0; level < 64; ++level) {
        const glowgrid::picture_rgb c = glowgrid::picture_colour_of(static_cast<int>(level));
        for (std::size_t i = 0; i < square; ++i) {
            std::uint8_t* p = &shaded[(level * square + i) * 3];
            p[0] = static_cast<std::uint8_t>(std::lround(cover[i] * c.r));
            p[1] = static_cast<std::uint8_t>(std::lround(cover[i] * c.g));
            p[2] = static_cast<std::uint8_t>(std::lround(cover[i] * c.b));
        }
    }
    glowgrid::png_writer out;
    std::string why;
    if (!out.open(path, static_cast<int>(width), static_cast<int>(height), why)) return why;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
    for (long y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), grey);
        // Which row of frames, and which pixel row inside a frame, this line crosses.
        const long band = y / (side + how.gap);
        const long inside = y % (side + how.gap) - how.gap;
        if (band < rows && inside >= 0) {
            const long led_y = inside / how.led_pitch;
            const std::size_t square_row = static_cast<std::size_t>(inside % how.led_pitch * how.led_pitch);
            for (long column = 0; column < per_row; ++column) {
                const std::size_t f = static_cast<std::size_t>(band * per_row + column);
                if (f >= frames.size()) break;
                std::uint8_t* p = &line[static_cast<std::size_t>(how.gap + column * (side + how.gap)) * 3];
                for (long led_x = 0; led_x < board; ++led_x) {
                    const std::size_t level =
                        std::min<std::size_t>(frames[f][static_cast<std::size_t>(led_y * board + led_x)], show::top_level);
                    const std::uint8_t* from = &shaded[(level * square + square_row) * 3];
                    p = std::copy_n(from, static_cast<std::size_t>(how.led_pitch) * 3, p);
                }
            }
        }
        if (!out.write_row(line, why)) return why;
    }
    if (!out.finish(why)) return why;
    return {};
}

} // namespace panel_png
