/*
 * Keeps the two callback lists that the script fills and that each tick or frame runs, where slot
 * order is run order and the first empty slot ends the pass.
 */
#include "runtime/callbacks.h"

namespace show {
namespace {

// Both empty when the library is loaded; changed only by the show script.
constinit callback_list step_slots{};
constinit callback_list render_slots{};

void add(callback_list& list, callback cb) {
    for (auto& slot : list) {
        if (slot == nullptr) {
            slot = cb;
            return;
        }
    }
}

void remove(callback_list& list, callback cb) {
    for (auto& slot : list) {
        if (slot == cb) {
            // Later callbacks stay put, so with A and B installed, removing A keeps B from running
            // until slot 0 is filled again; a newly added C would land there and run before B.
            slot = nullptr;
            return;
        }
    }
}

void run(const callback_list& list) {
    for (const auto slot : list) {
        if (slot == nullptr) return;
        slot();
    }
}

} // namespace

void add_step(callback cb) { add(step_slots, cb); }
void add_render(callback cb) { add(render_slots, cb); }
void remove_step(callback cb) { remove(step_slots, cb); }
void remove_render(callback cb) { remove(render_slots, cb); }
void run_step_list() { run(step_slots); }
void run_render_list() { run(render_slots); }
const callback_list& step_list() { return step_slots; }
const callback_list& render_list() { return render_slots; }

std::size_t installed_count(const callback_list& list) {
    std::size_t n = 0;
    while (n < list.size() && list[n] != nullptr) ++n;
    return n;
}

} // namespace show
