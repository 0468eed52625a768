#include "panel_png.h"

#include "host_io/flare_glow.h"
#include "host_io/picture_colour.h"
#include "host_io/png_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace panel_png {
namespace {

constexpr int board = show::board_side;
constexpr int levels = show::top_level + 1;
constexpr int subsamples = 4; // per axis, for smooth disc edges
constexpr std::uint8_t grey = 48;

// The 3-D board's proportions, in LED pitches: bodies 0.7 units round at 3 units apart,
// seen from above; glow sprites 4.5 / (1.5 · cot(π/8)) pitches across, the renderer's
// point size (viewport height × 4.5 / distance) over the pitch seen at that distance.
constexpr double board_body_radius = 0.7 / 3;
constexpr double board_sprite_side = 4.5 / (1.5 * 2.414213562);
// The picture look's discs.
constexpr double picture_disc_radius = 0.4;

// Fraction of each pixel of one LED's square covered by its disc of `radius` pixels,
// pitch x pitch values, the same for every LED.
std::vector<double> disc_coverage(int pitch, double radius) {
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

// The colour a level's disc is drawn in.
glowgrid::picture_rgb disc_colour(int level, led_look look) {
    if (look == led_look::picture) return glowgrid::picture_colour_of(level);
    const float body = std::min(1.0f, glowgrid::board_body_level(static_cast<std::uint8_t>(level)));
    return {static_cast<std::uint8_t>(std::lround(255.0f * body)), 0, 0};
}

// The glow a board LED adds round its centre: for a square of `side` pixels that reaches
// `reach` pixels past the LED's own square on every side, the sprite's weight 0..1 at
// each pixel's centre, read from the board's glow texture as the renderer reads it
// (bilinear, clamped at the edges).
struct glow_sprite {
    int reach = 0;
    int side = 0;
    std::vector<float> weight;
};

glow_sprite board_glow(int pitch) {
    const glowgrid::rgb_image texture = glowgrid::make_flare_glow(glowgrid::flare_glow_side);
    const double sprite = board_sprite_side * pitch;
    glow_sprite glow;
    glow.reach = static_cast<int>(std::ceil((sprite - pitch) / 2));
    glow.side = pitch + 2 * glow.reach;
    glow.weight.resize(static_cast<std::size_t>(glow.side) * glow.side);
    const auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, texture.width - 1);
        y = std::clamp(y, 0, texture.height - 1);
        return texture.at(x, y)[0] / 255.0;
    };
    for (int py = 0; py < glow.side; ++py)
        for (int px = 0; px < glow.side; ++px) {
            // Where the pixel's centre falls on the sprite, 0..1 across it.
            const double u = (px - glow.reach + 0.5 - pitch / 2.0) / sprite + 0.5;
            const double v = (py - glow.reach + 0.5 - pitch / 2.0) / sprite + 0.5;
            if (u < 0 || u > 1 || v < 0 || v > 1) continue;
            const double tx = u * texture.width - 0.5;
            const double ty = v * texture.height - 0.5;
            const int x0 = static_cast<int>(std::floor(tx));
            const int y0 = static_cast<int>(std::floor(ty));
            const double fx = tx - x0;
            const double fy = ty - y0;
            const double top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
            const double bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
            glow.weight[static_cast<std::size_t>(py) * glow.side + px] = static_cast<float>(top * (1 - fy) + bottom * fy);
        }
    return glow;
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
    const bool board_look = how.look == led_look::board;
    const std::size_t square = static_cast<std::size_t>(how.led_pitch) * static_cast<std::size_t>(how.led_pitch);
    const std::vector<double> cover =
        disc_coverage(how.led_pitch, how.led_pitch * (board_look ? board_body_radius : picture_disc_radius));
    std::vector<std::uint8_t> shaded(levels * square * 3);
    for (std::size_t level = 0; level < levels; ++level) {
        const glowgrid::picture_rgb c = disc_colour(static_cast<int>(level), how.look);
        for (std::size_t i = 0; i < square; ++i) {
            std::uint8_t* p = &shaded[(level * square + i) * 3];
            p[0] = static_cast<std::uint8_t>(std::lround(cover[i] * c.r));
            p[1] = static_cast<std::uint8_t>(std::lround(cover[i] * c.g));
            p[2] = static_cast<std::uint8_t>(std::lround(cover[i] * c.b));
        }
    }
    const glow_sprite glow = board_look ? board_glow(how.led_pitch) : glow_sprite{};
    // The red the glows add along one line of the picture.
    std::vector<float> added(board_look ? static_cast<std::size_t>(width) : 0);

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
                const long left = how.gap + column * (side + how.gap);
                std::uint8_t* p = &line[static_cast<std::size_t>(left) * 3];
                for (long led_x = 0; led_x < board; ++led_x) {
                    const std::size_t level =
                        std::min<std::size_t>(frames[f][static_cast<std::size_t>(led_y * board + led_x)], show::top_level);
                    const std::uint8_t* from = &shaded[(level * square + square_row) * 3];
                    p = std::copy_n(from, static_cast<std::size_t>(how.led_pitch) * 3, p);
                }
                if (!board_look) continue;
                // The glows of this LED row and of the rows above and below reach this
                // line; they add up over the bodies and stay inside the frame.
                std::fill_n(added.begin() + left, side, 0.0f);
                for (long row = std::max(0L, led_y - 1); row <= std::min<long>(board - 1, led_y + 1); ++row) {
                    const long gy = inside - row * how.led_pitch + glow.reach;
                    if (gy < 0 || gy >= glow.side) continue;
                    const float* weights = &glow.weight[static_cast<std::size_t>(gy) * glow.side];
                    for (long led_x = 0; led_x < board; ++led_x) {
                        const int tint = glowgrid::board_glow_tint(
                            std::min<std::uint8_t>(frames[f][static_cast<std::size_t>(row * board + led_x)], show::top_level));
                        if (tint == 0) continue;
                        for (long gx = 0; gx < glow.side; ++gx) {
                            const long x = led_x * how.led_pitch - glow.reach + gx;
                            if (x >= 0 && x < side) added[static_cast<std::size_t>(left + x)] += static_cast<float>(tint) * weights[gx];
                        }
                    }
                }
                for (long x = left; x < left + side; ++x) {
                    std::uint8_t& red = line[static_cast<std::size_t>(x) * 3];
                    red = static_cast<std::uint8_t>(std::min(255L, red + std::lround(added[static_cast<std::size_t>(x)])));
                }
            }
        }
        if (!out.write_row(line, why)) return why;
    }
    if (!out.finish(why)) return why;
    return {};
}

} // namespace panel_png
