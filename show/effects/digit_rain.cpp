#include "effects/digit_rain.h"

#include "effects/effect_probes.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace show {
namespace {

// A glyph is 5 x 5 pixels, one byte per row from the top; bit 4 is the leftmost column.
using glyph = std::array<std::uint8_t, 5>;

constexpr std::array<glyph, 10> digit_glyphs{{
    {0x0E, 0x11, 0x11, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04}, // 1
    {0x0E, 0x11, 0x02, 0x0C, 0x1F}, // 2
    {0x1E, 0x01, 0x02, 0x01, 0x1E}, // 3
    {0x08, 0x08, 0x0F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x1E}, // 5
    {0x0E, 0x10, 0x1E, 0x11, 0x0E}, // 6
    {0x1F, 0x02, 0x04, 0x08, 0x10}, // 7
    {0x0E, 0x11, 0x0E, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x0F, 0x01, 0x0E}, // 9
}};
static_assert(digit_glyphs.size() == 10);

// The label's characters in strokes two pixels wide: every digit, the dot and every
// capital A to Z, so that any label of the form "12.B" can be drawn. '#' is ink. Every
// character keeps its own six-column cell, so the dot sits at the left of its cell, close
// to the number it ends. Letters that share their stems differ by more than a pixel or
// two (X crosses where H has a bar, R kicks its leg out, D is round where B has a waist),
// so that the glow of the board cannot blur one into the other.
struct label_art {
    char character;
    std::array<const char*, 5> rows;
};
constexpr std::array<label_art, 37> label_font_art{{
    {'0', {".###.", "##.##", "##.##", "##.##", ".###."}},
    {'1', {"..##.", ".###.", "..##.", "..##.", ".####"}},
    {'2', {"####.", "...##", ".###.", "##...", "#####"}},
    {'3', {"####.", "...##", ".###.", "...##", "####."}},
    {'4', {"##.##", "##.##", "#####", "...##", "...##"}},
    {'5', {"#####", "##...", "####.", "...##", "####."}},
    {'6', {".###.", "##...", "####.", "##.##", ".###."}},
    {'7', {"#####", "...##", "..##.", ".##..", ".##.."}},
    {'8', {".###.", "##.##", ".###.", "##.##", ".###."}},
    {'9', {".###.", "##.##", ".####", "...##", ".###."}},
    {'.', {".....", ".....", ".....", "##...", "##..."}},
    {'A', {".###.", "##.##", "#####", "##.##", "##.##"}},
    {'B', {"####.", "##.##", "####.", "##.##", "####."}},
    {'C', {".####", "##...", "##...", "##...", ".####"}},
    {'D', {"###..", "##.#.", "##.##", "##.#.", "###.."}},
    {'E', {"#####", "##...", "####.", "##...", "#####"}},
    {'F', {"#####", "##...", "####.", "##...", "##..."}},
    {'G', {".####", "##...", "##.##", "##.##", ".####"}},
    {'H', {"##.##", "##.##", "#####", "##.##", "##.##"}},
    {'I', {".####", "..##.", "..##.", "..##.", ".####"}},
    {'J', {"...##", "...##", "...##", "##.##", ".###."}},
    {'K', {"##.##", "####.", "###..", "####.", "##.##"}},
    {'L', {"##...", "##...", "##...", "##...", "#####"}},
    {'M', {"#...#", "##.##", "#####", "#.#.#", "#...#"}},
    {'N', {"##..#", "###.#", "#.###", "#..##", "#...#"}},
    {'O', {"#####", "##.##", "##.##", "##.##", "#####"}},
    {'P', {"####.", "##.##", "####.", "##...", "##..."}},
    {'Q', {".###.", "##.##", "##.##", "##.#.", ".##.#"}},
    {'R', {"####.", "##.##", "####.", "##.#.", "##.##"}},
    {'S', {".####", "##...", ".###.", "...##", "####."}},
    {'T', {"#####", "..##.", "..##.", "..##.", "..##."}},
    {'U', {"##.##", "##.##", "##.##", "##.##", ".###."}},
    {'V', {"##.##", "##.##", "##.##", ".###.", "..#.."}},
    {'W', {"#...#", "#.#.#", "#####", "##.##", "#...#"}},
    {'X', {"##.##", ".###.", "..#..", ".###.", "##.##"}},
    {'Y', {"##.##", "##.##", ".###.", "..##.", "..##."}},
    {'Z', {"#####", "...##", ".##..", "##...", "#####"}},
}};

constexpr glyph glyph_of(const label_art& art) {
    glyph g{};
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c)
            if (art.rows[r][c] == '#') g[r] = static_cast<std::uint8_t>(g[r] | (16 >> c));
    return g;
}

// The glyphs by label_glyph_index.
constexpr std::array<glyph, label_font_art.size()> label_font = [] {
    std::array<glyph, label_font_art.size()> font{};
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = glyph_of(label_font_art[i]);
    return font;
}();

// Where character c is in the label font: digits, the dot, then the capitals.
constexpr std::size_t label_glyph_index(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::size_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return 11 + static_cast<std::size_t>(c - 'A');
    return 10;
}
static_assert([] {
    for (std::size_t i = 0; i < label_font_art.size(); ++i)
        if (label_glyph_index(label_font_art[i].character) != i) return false;
    return true;
}());
// The strokes of "12.B": the dot stands at the left of its cell.
static_assert(label_font[label_glyph_index('1')] == glyph{0x06, 0x0E, 0x06, 0x06, 0x0F});
static_assert(label_font[label_glyph_index('2')] == glyph{0x1E, 0x03, 0x0E, 0x18, 0x1F});
static_assert(label_font[label_glyph_index('.')] == glyph{0x00, 0x00, 0x00, 0x18, 0x18});
static_assert(label_font[label_glyph_index('B')] == glyph{0x1E, 0x1B, 0x1E, 0x1B, 0x1E});

// Label character i's glyph.
const glyph& label_character(int i) {
    return label_font[label_glyph_index(label_text[i])];
}

constexpr int lane_count = 4;
constexpr int lane_pitch = 6;        // columns from one lane (or label character) to the next
constexpr int panel_bottom = 384;    // 24 rows in sixteenths
constexpr int digit_level = 48;      // a strip's trailing digits
constexpr int leading_level = 63;    // a strip's lowest digit, which leads the fall
constexpr int label_row = 9;         // where the label characters come to rest
constexpr int trail_start_row = -10; // where every copy of a dropped character begins
constexpr int trail_fall = 3;        // rows per tick of the brightest copy
constexpr int trail_slots = 8;
constexpr std::size_t image_bytes = rain_strip_count * rain_image_rows * rain_image_width;
static_assert(image_bytes == 2880);

// Level of trail slot k is 63 * k / 8: slot 0 is black, slot 7 the brightest copy.
constexpr std::array<std::uint8_t, trail_slots> trail_levels{0, 7, 15, 23, 31, 39, 47, 55};
static_assert([] {
    for (int k = 0; k < trail_slots; ++k)
        if (trail_levels[static_cast<std::size_t>(k)] != 63 * k / 8) return false;
    return true;
}());

// The six strips; set by spawn, moved by digit_rain_step.
constinit std::array<rain_strip, rain_strip_count> strips{};
// Strip images, 96 rows of 5 levels each per strip; allocated by start, released by stop.
constinit std::uint8_t* images = nullptr;
// Lane of the next spawned strip, 0 .. 3; zero when loaded and never reset, so the
// lanes continue from one showing to the next.
constinit std::uint8_t lane_counter = 0;
// Ticks until the next phase change; set by start and by the change to phase 1.
constinit std::uint32_t countdown = 0;
// 0 rain, 1 acceleration, 2 finale; set by start and digit_rain_step.
constinit std::uint8_t phase = 0;
// Fall per tick of every strip, in sixteenths of a row; 16 .. 28.
constinit std::uint16_t fall_speed = 0;
// Label character being dropped, 0 .. 3; 4 once the label is complete.
constinit std::uint8_t label_index = 0;
// Ticks spent on the character being dropped, 0 .. 7.
constinit std::uint8_t label_ticks = 0;
// Glyph and panel column of the character being dropped.
constinit std::uint8_t drop_glyph = 0;
constinit std::uint8_t drop_column = 0;
// Panel row of each copy of the dropped character; slot k is drawn at trail_levels[k].
constinit std::array<std::int8_t, trail_slots> trail_rows{};

// True where glyph g has ink at row r, column c (0 .. 4 each).
bool lit(const glyph& g, int r, int c) {
    return (g[static_cast<std::size_t>(r)] >> (4 - c)) & 1;
}

std::span<std::uint8_t> strip_image(int s) {
    return {images + static_cast<std::size_t>(s) * rain_image_rows * rain_image_width,
            static_cast<std::size_t>(rain_image_rows * rain_image_width)};
}

// Gives strip s the next lane, a new length, a position just above the panel and new
// digits. The draws are, in order: rnd(11), rnd(80), one unused rnd(24), one rnd(10) per digit.
void spawn(int s) {
    rain_strip& strip = strips[static_cast<std::size_t>(s)];
    strip.lane = lane_counter;
    lane_counter = static_cast<std::uint8_t>((lane_counter + 1) % lane_count);
    const int digits = 5 + static_cast<int>(random_below(11));
    strip.height = static_cast<std::uint8_t>(6 * digits);
    // The leading digit hangs on rows q - 6 .. q - 2 with q = rnd(80) / 16 <= 4, so at
    // most its bottom three rows show.
    strip.position = static_cast<std::int16_t>(-96 * digits + static_cast<int>(random_below(80)));
    // This draw only advances the generator; the rain's layout depends on it.
    random_below(24);
    const std::span<std::uint8_t> image = strip_image(s);
    for (int j = 0; j < digits; ++j) {
        const glyph& g = digit_glyphs[random_below(10)];
        const auto level = static_cast<std::uint8_t>(j == digits - 1 ? leading_level : digit_level);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                image[static_cast<std::size_t>((6 * j + r) * rain_image_width + c)] = lit(g, r, c) ? level : 0;
    }
}

void begin_drop(std::uint8_t index) {
    drop_glyph = index;
    drop_column = static_cast<std::uint8_t>(lane_pitch * index);
    trail_rows.fill(trail_start_row);
}

// Once per tick in the finale: after eight ticks on one character the next begins; the
// copies follow the brightest one along its path, one tick behind each other.
void advance_label() {
    label_ticks += 1;
    if (label_ticks == 8) {
        label_ticks = 0;
        if (label_index + 1 < 4) {
            label_index += 1;
            begin_drop(label_index);
        } else {
            label_index = 4;
        }
    }
    if (label_index == 4) return;
    for (int k = 0; k < trail_slots - 1; ++k)
        trail_rows[static_cast<std::size_t>(k)] = trail_rows[static_cast<std::size_t>(k + 1)];
    std::int8_t& lead = trail_rows[trail_slots - 1];
    lead = static_cast<std::int8_t>(std::min(lead + trail_fall, label_row));
}

// Draws the set bits of g with its top row at `row`: rows above the panel are skipped,
// the first row below it ends the glyph. Clear bits leave the panel as it is.
void draw_glyph(const glyph& g, int row, int column, std::uint8_t level) {
    for (int r = 0; r < 5; ++r) {
        const int y = row + r;
        if (y < 0) continue;
        if (y >= board_side) return;
        for (int c = 0; c < 5; ++c)
            if (lit(g, r, c))
                panel[static_cast<std::size_t>(y * board_side + column + c)] = level;
    }
}

} // namespace

void digit_rain_start() {
    // A start without a stop in between must not leak the previous images.
    heap_release(images);
    images = static_cast<std::uint8_t*>(heap_allocate(image_bytes));
    for (int s = rain_strip_count - 1; s >= 0; --s) spawn(s);
    countdown = 96;
    phase = 0;
    fall_speed = 16;
    label_index = 0;
    label_ticks = 0;
    begin_drop(0);
}

void digit_rain_step() {
    countdown -= 1;
    if (countdown == 0) {
        if (phase == 0) {
            phase = 1;
            countdown = 12;
        } else if (phase == 1) {
            phase = 2;
        }
    }
    // Also on the tick that entered phase 1, so twelve ticks take the speed from 16 to 28.
    if (phase == 1) fall_speed += 1;
    for (int s = 0; s < rain_strip_count; ++s) {
        rain_strip& strip = strips[static_cast<std::size_t>(s)];
        const int p = strip.position + fall_speed;
        if (p < panel_bottom)
            strip.position = static_cast<std::int16_t>(p);
        else if (phase == 2)
            strip.position = panel_bottom; // parked below the panel for the rest of the run
        else
            spawn(s);
    }
    if (phase == 2) advance_label();
}

void digit_rain_render() {
    panel.fill(0);
    for (int s = 0; s < rain_strip_count; ++s) {
        const rain_strip& strip = strips[static_cast<std::size_t>(s)];
        const int top = strip.position >> 4; // arithmetic: rounds toward minus infinity
        if (top <= -strip.height) continue;
        // Opaque copy of the visible image rows, dark pixels included, so a later strip
        // in the same lane covers an earlier one. Strips are taller than the panel.
        const int first = std::max(top, 0);
        const int last = std::min(top + strip.height, board_side);
        const std::uint8_t* from = strip_image(s).data() + (first - top) * rain_image_width;
        std::uint8_t* to = panel.data() + first * board_side + lane_pitch * strip.lane;
        for (int y = first; y < last; ++y, from += rain_image_width, to += board_side)
            std::memcpy(to, from, rain_image_width);
    }
    for (int i = 0; i < label_index; ++i)
        draw_glyph(label_character(i), label_row, lane_pitch * i, top_level);
    if (label_index < 4) {
        // Faintest first: slot 0 is black and cuts the glyph's shape out of the rain.
        for (int k = 0; k < trail_slots; ++k)
            draw_glyph(label_character(drop_glyph), trail_rows[static_cast<std::size_t>(k)], drop_column,
                       trail_levels[static_cast<std::size_t>(k)]);
    }
}

void digit_rain_stop() {
    heap_release(images);
    images = nullptr;
}

std::array<std::uint8_t, 5> label_glyph(char c) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const bool known = (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'Z') || upper == '.';
    return known ? label_font[label_glyph_index(upper)] : glyph{};
}

digit_rain_view digit_rain_status() {
    digit_rain_view view{};
    view.strips = strips;
    if (images != nullptr) view.images = {images, image_bytes};
    view.lane_counter = lane_counter;
    view.phase = phase;
    view.fall_speed = fall_speed;
    view.label_index = label_index;
    view.trail_rows = trail_rows;
    return view;
}

} // namespace show
