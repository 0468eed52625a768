#include "programme/text_table.h"

namespace show {
namespace {

// The ranges lie in ascending order and cover every draw exactly once.
consteval bool ranges_cover_the_draws() {
    std::uint32_t next = 0;
    for (const text_entry& e : builtin_text_table) {
        if (e.low != next || e.high < e.low) return false;
        next = e.high + 1;
    }
    return next == text_table_range;
}
static_assert(ranges_cover_the_draws());

} // namespace

constinit std::array<text_entry, 4> text_table = builtin_text_table;

std::size_t text_table_entry(std::uint32_t draw) {
    for (std::size_t i = 0; i < text_table.size(); ++i)
        if (text_table[i].low <= draw && draw <= text_table[i].high) return i;
    // Unreachable for draws below 340; the heading is the harmless answer.
    return 0;
}

} // namespace show
