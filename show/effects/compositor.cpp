#include "effects/compositor.h"

#include "runtime/panel.h"
#include "runtime/platform.h"
#include "text/scroller.h"

#include <algorithm>

namespace show {
namespace {

constexpr int columns = scroll_surface_width;
constexpr int surface_rows = scroll_surface_height;
constexpr int image_rows = surface_rows + 2; // surface rows 0..23 at image rows 1..24
constexpr int image_size = columns * image_rows;
constexpr int shown_left = 12; // first surface column on the panel

// Halo image then glow image, one block, allocated by compositor_start.
constinit std::uint8_t* work = nullptr;

// The style kept by compositor_start.
constinit const compositor_style* style = nullptr;

// The surface compositor_compose is working on, for the combine routine.
constinit std::span<const std::uint8_t> current_surface{};

std::span<std::uint8_t, image_size> halo() {
    return std::span<std::uint8_t, image_size>{work, image_size};
}
std::span<std::uint8_t, image_size> glow() {
    return std::span<std::uint8_t, image_size>{work + image_size, image_size};
}

// dst = the one-pixel outline just outside the shapes of src, counting the left, right,
// upper and lower neighbours. Beyond the left and right edges is dark, so nothing wraps
// to the other side; rows 0 and 25 stay 0.
void ring(std::span<const std::uint8_t, image_size> src, std::span<std::uint8_t, image_size> dst) {
    std::fill(dst.begin(), dst.end(), std::uint8_t{0});
    for (int row = 1; row < image_rows - 1; ++row)
        for (int col = 0; col < columns; ++col) {
            const int i = row * columns + col;
            if (src[i] != 0) continue;
            std::uint8_t v = src[i - columns] | src[i + columns];
            if (col > 0) v |= src[i - 1];
            if (col < columns - 1) v |= src[i + 1];
            dst[i] = v;
        }
}

void or_into(std::span<std::uint8_t, image_size> dst, std::span<const std::uint8_t, image_size> src) {
    for (int i = 0; i < image_size; ++i) dst[i] |= src[i];
}

// The text grown by two steps in glow, the outline three steps out in halo. Starts from
// the surface copied into halo, between the dark rows 0 and 25.
void prepare_outline_halo() {
    if (!current_surface.empty())
        for (int row = 0; row < surface_rows; ++row)
            std::copy_n(current_surface.data() + row * columns, columns, work + (row + 1) * columns);
    ring(halo(), glow());
    or_into(glow(), halo());
    ring(glow(), halo());
    or_into(glow(), halo());
    ring(glow(), halo());
}

// Both images stay dark as compositor_compose cleared them.
void prepare_plain() {}

// Twice the levels the panel shows per surface row; the combine halves them again.
constexpr std::array<std::uint8_t, 24> edge_gradient{
    63, 48, 32, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 16, 32, 48, 63,
};
static_assert(edge_gradient.size() == scroll_surface_height);

// The gradient in halo's surface rows; glow stays dark.
void prepare_edge_gradient() {
    for (int row = 0; row < surface_rows; ++row)
        std::fill_n(work + (row + 1) * columns, columns, static_cast<std::uint8_t>(2 * edge_gradient[row]));
}

// panel = halo / 4 | glow / 8 | surface, over the shown columns.
void combine_layers() {
    const auto h = halo();
    const auto g = glow();
    for (int r = 0; r < board_side; ++r)
        for (int x = 0; x < board_side; ++x) {
            const int c = x + shown_left;
            const int i = (r + 1) * columns + c;
            const std::uint8_t text = current_surface.empty() ? 0 : current_surface[r * columns + c];
            panel[r * board_side + x] = static_cast<std::uint8_t>((h[i] >> 2) | (g[i] >> 3) | text);
        }
}

} // namespace

// clang-format off
constinit const std::array<compositor_style, 3> compositor_styles{{
    // prepare                 combine
    {&prepare_outline_halo,    &combine_layers},
    {&prepare_plain,           &combine_layers},
    {&prepare_edge_gradient,   &combine_layers},
}};
// clang-format on

void compositor_start(const compositor_style& chosen) {
    style = &chosen;
    // A start without a stop in between must not leak the previous images.
    heap_release(work);
    work = static_cast<std::uint8_t*>(heap_allocate(2 * image_size));
}

void compositor_step() {}

void compositor_render() {
    compositor_compose(scroll_surface());
}

void compositor_stop() {
    heap_release(work);
    work = nullptr;
}

void compositor_compose(std::span<const std::uint8_t> surface) {
    if (work == nullptr || style == nullptr) return;
    current_surface = surface.size() >= scroll_surface_size ? surface : std::span<const std::uint8_t>{};
    std::fill_n(work, 2 * image_size, std::uint8_t{0});
    style->prepare();
    style->combine();
}

} // namespace show
