// Printing a whole string at the pen. Measuring goes through the same drawing path with
// measure_only set, so measured and drawn widths always agree.
#include "text/text.h"

namespace show {

constinit std::uint32_t text_width = 0;

void print_text(const char* text, text_target& target) {
    const std::int32_t start = pen_x;
    for (const char* p = text; *p != '\0'; ++p) {
        draw_glyph(static_cast<std::uint8_t>(*p), target);
        // A code without a glyph left glyph_width alone: the pen moves by the previous width.
        pen_x += static_cast<std::int32_t>(glyph_width);
    }
    text_width = static_cast<std::uint32_t>(pen_x - start);
    pen_x = start;
}

} // namespace show
