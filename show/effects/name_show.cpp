#include "effects/name_show.h"

#include "effects/effect_probes.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "text/text.h"

#include <algorithm>

namespace show {

std::uint32_t name_show_duration = 0;

namespace {

constexpr int side = board_side;
constexpr std::uint32_t progress_per_letter = 48;
constexpr std::uint8_t blend_done = 23;

// The presentation in progress; set by name_show_start.
constinit const char* text = nullptr;
constinit name_transition_routine transition = nullptr;
constinit std::uint8_t speed = 1;
// One 576-byte frame per character, one allocation; kept until the next start.
constinit std::uint8_t* letter_frames = nullptr;
constinit std::uint32_t letter_count = 0;
// Frame being left (0 .. letter_count - 2), progress through the letter in 1/48,
// and min(progress, 23); advanced by name_show_step.
constinit std::uint32_t letter_index = 0;
constinit std::uint32_t progress = 0;
constinit std::uint8_t blend = 0;

const std::uint8_t* frame(std::uint32_t k) { return letter_frames + static_cast<std::size_t>(k) * panel_bytes; }

void build_letter_frames() {
    select_font(1);
    name_show_release();
    letter_count = string_length(text);
    letter_frames = static_cast<std::uint8_t*>(heap_allocate(static_cast<std::size_t>(letter_count) * panel_bytes));
    if (letter_frames == nullptr) letter_count = 0;
    // Fewer than two letters (an empty text, or no memory for the frames) leave nothing
    // to move between: the scene then stays dark for the time of one letter.
    name_show_duration = letter_count < 2 ? progress_per_letter / speed
                                          : progress_per_letter * (letter_count - 1) / speed - 1;
    // Every letter at the same place: the pen does not move between characters.
    pen_x = 3;
    pen_y = -4;
    for (std::uint32_t k = 0; k < letter_count; ++k) {
        text_target target{letter_frames + static_cast<std::size_t>(k) * panel_bytes, side, side, 0, leave_pixel, 48};
        draw_embossed_glyph(static_cast<std::uint8_t>(text[k]), target);
    }
    select_font(0);
}

std::uint8_t at(const std::uint8_t* f, int r, int c) { return f[r * side + c]; }

} // namespace

void name_show_start(const char* new_text, std::size_t row) {
    text = new_text;
    transition = name_transitions[row].transition;
    speed = name_transitions[row].speed;
    letter_index = 0;
    progress = 0;
    blend = 0;
    panel.fill(0);
    build_letter_frames();
}

void name_show_step() {
    progress += speed;
    if (progress >= progress_per_letter) {
        // The excess is dropped: every letter starts its transition from blend 0.
        progress = 0;
        letter_index += 1;
        if (letter_index + 1 >= letter_count) letter_index = 0;
    }
    blend = static_cast<std::uint8_t>(std::min<std::uint32_t>(progress, blend_done));
}

void name_show_render() {
    // Fewer than two letters give no pair of frames to move between.
    if (letter_count < 2) return;
    transition(frame(letter_index), frame(letter_index + 1), blend);
}

void name_show_stop() {}

void name_show_release() {
    heap_release(letter_frames);
    letter_frames = nullptr;
    letter_count = 0;
}

name_show_state name_show_status() { return {letter_count, letter_index, progress, blend, letter_frames}; }

void fade_through_black(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    const bool leaving = blend_value <= 11;
    const unsigned q = leaving ? blend_value : 23u - blend_value;
    const unsigned f = 255u - 255u * q / 12u;
    const std::uint8_t* source = leaving ? a : b;
    for (std::size_t i = 0; i < panel_bytes; ++i) panel[i] = static_cast<std::uint8_t>(source[i] * f / 256u);
}

void crossfade(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    const unsigned w = 255u * blend_value / 23u;
    for (std::size_t i = 0; i < panel_bytes; ++i)
        panel[i] = static_cast<std::uint8_t>(a[i] * (255u - w) / 256u + b[i] * w / 256u);
}

void comb_slide(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    const int s = blend_value + 1;
    const int t = side - s;
    auto out = [](int r, int c) -> std::uint8_t& { return panel[static_cast<std::size_t>(r * side + c)]; };
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            if (r % 2 == 0)
                out(r, c) = c < t ? at(a, r, c + s) : at(b, r, c - t); // A leaves left, B follows from the right
            else
                out(r, c) = c < s ? at(b, r, c + t) : at(a, r, c - s); // A leaves right, B follows from the left
        }
    }
    // Motion blur in place, in reading order: each LED already sees the blurred values
    // of the LEDs before it, which smears the picture in the direction of the scan.
    for (int i = 0; i <= side; ++i) panel[static_cast<std::size_t>(i)] = 0;
    for (int r = 1; r <= 22; ++r) {
        for (int c = 1; c <= 22; ++c) {
            const unsigned n = out(r, c - 1) + out(r, c + 1) + out(r - 1, c) + out(r + 1, c);
            const unsigned d = out(r - 1, c - 1) + out(r - 1, c + 1) + out(r + 1, c - 1) + out(r + 1, c + 1);
            const unsigned blur = (n / 2 + d / 2) / 4;
            out(r, c) = static_cast<std::uint8_t>(out(r, c) * static_cast<unsigned>(s) / 24u +
                                                  blur * static_cast<unsigned>(t) / 24u);
        }
        out(r, 23) = 0;
        out(r + 1, 0) = 0;
    }
}

void push_left(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    const int shift = blend_value;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            panel[static_cast<std::size_t>(r * side + c)] =
                c < side - shift ? at(a, r, c + shift) : at(b, r, c - (side - shift));
}

void side_wipe(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    const int w = (blend_value + 2) / 2;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            panel[static_cast<std::size_t>(r * side + c)] = (c < w || c >= side - w) ? at(b, r, c) : at(a, r, c);
}

void block_dissolve(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend_value) {
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            // Same threshold on each 2 x 2 block of a tile 8 columns wide and 6 rows high.
            const int threshold = (r / 2) % 3 + 3 * ((c % 8) / 2);
            std::uint8_t level = 0;
            if (blend_value <= 11)
                level = threshold > blend_value ? at(a, r, c) : 0;
            else
                level = threshold <= blend_value - 12 ? at(b, r, c) : 0;
            panel[static_cast<std::size_t>(r * side + c)] = level;
        }
    }
}

} // namespace show
