#include "panel_png.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace panel_png {
namespace {

constexpr int board = 24;
constexpr int subsamples = 4; // per axis, for smooth disc edges

struct rgb {
    double r, g, b;
};

// A lit LED goes from a faint dark-red body at level 0 to a hot red with a pale
// core at 63; the curve keeps the upper levels (48 against 63) apart, and level 0
// still shows the grid.
rgb led_colour(int level) {
    const double t = std::pow(std::min(level, 63) / 63.0, 1.8);
    return {30 + 225 * t, 10 + 100 * t * t, 10 + 80 * t * t};
}

// Fraction of the pixel at (px, py) covered by a disc of `radius` round (cx, cy).
double coverage(int px, int py, double cx, double cy, double radius) {
    int inside = 0;
    for (int sy = 0; sy < subsamples; ++sy)
        for (int sx = 0; sx < subsamples; ++sx) {
            const double x = px + (sx + 0.5) / subsamples - cx;
            const double y = py + (sy + 0.5) / subsamples - cy;
            if (x * x + y * y <= radius * radius) ++inside;
        }
    return static_cast<double>(inside) / (subsamples * subsamples);
}

} // namespace

std::string write_frames(const std::string& path, std::span<const show::panel_frame> frames, const layout& how) {
    if (frames.empty()) return "no frames to draw";
    if (how.frames_per_row < 1 || how.led_pitch < 2 || how.gap < 0) return "bad layout";
    const int per_row = std::min<int>(how.frames_per_row, static_cast<int>(frames.size()));
    const int rows = (static_cast<int>(frames.size()) + per_row - 1) / per_row;
    const int side = board * how.led_pitch;
    const int width = per_row * side + (per_row + 1) * how.gap;
    const int height = rows * side + (rows + 1) * how.gap;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 48);

    const double radius = how.led_pitch * 0.4;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const int left = how.gap + static_cast<int>(f) % per_row * (side + how.gap);
        const int top = how.gap + static_cast<int>(f) / per_row * (side + how.gap);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int led_x = x / how.led_pitch;
                const int led_y = y / how.led_pitch;
                const double cx = led_x * how.led_pitch + how.led_pitch / 2.0;
                const double cy = led_y * how.led_pitch + how.led_pitch / 2.0;
                const double a = coverage(x, y, cx, cy, radius);
                const rgb c = led_colour(frames[f][static_cast<std::size_t>(led_y * board + led_x)]);
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(top + y) * width + left + x) * 3];
                p[0] = static_cast<std::uint8_t>(std::lround(a * c.r));
                p[1] = static_cast<std::uint8_t>(std::lround(a * c.g));
                p[2] = static_cast<std::uint8_t>(std::lround(a * c.b));
            }
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 3, nullptr) == 0) {
        std::string message = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return message;
    }
    return {};
}

} // namespace panel_png
