// The step list and the render list: 16 slots each, run in slot order up to the first
// empty slot. Only the show script changes them; effects never do.
#pragma once

#include <array>
#include <cstddef>

namespace show {

using callback = void (*)();
inline constexpr std::size_t callback_slots = 16;
using callback_list = std::array<callback, callback_slots>;

// Store the callback in the first empty slot. A full list is left unchanged.
void add_step(callback cb);
void add_render(callback cb);

// Empty the first slot holding the callback; other slots do not move.
// A callback that is not in the list changes nothing.
void remove_step(callback cb);
void remove_render(callback cb);

// Call the list's callbacks from the first slot up to the first empty one.
void run_step_list();
void run_render_list();

// The lists as they stand, for checks and tests.
const callback_list& step_list();
const callback_list& render_list();

// Number of callbacks before the first empty slot.
std::size_t installed_count(const callback_list& list);

} // namespace show
