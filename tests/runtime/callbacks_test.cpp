/*
 * Exercises the step and render lists with callbacks that each append a letter to one string,
 * which then shows who ran and in what order. The lists outlive a test, so the fixture empties
 * both before and after it. The rules pinned here are that adding fills the first empty slot,
 * running stops at the first empty slot, and removing leaves a hole without moving later callbacks
 * up.
 */
#include "runtime/callbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace show {
namespace {

std::string calls;
void a() { calls += 'a'; }
void b() { calls += 'b'; }
void c() { calls += 'c'; }

class callbacks : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // A removal clears one slot, so a callback installed several times has to be removed once
        // for each slot it holds.
        for (auto cb : step_list())
            if (cb != nullptr) remove_step(cb);
        for (auto cb : render_list())
            if (cb != nullptr) remove_render(cb);
        calls.clear();
    }
};

TEST_F(callbacks, run_in_slot_order_and_reverse_removal_empties_the_list) {
    add_render(&a);
    add_render(&b);
    run_render_list();
    EXPECT_EQ(calls, "ab");
    remove_render(&b);
    remove_render(&a);
    EXPECT_EQ(installed_count(render_list()), 0u);
    add_render(&c);
    EXPECT_EQ(render_list()[0], &c);
}

TEST_F(callbacks, a_hole_ends_the_run_until_it_is_filled_again) {
    add_step(&a);
    add_step(&b);
    remove_step(&a);
    run_step_list();
    EXPECT_EQ(calls, "");
    EXPECT_EQ(step_list()[1], &b);
    // c lands in slot 0, the hole a left, and so runs ahead of the older b.
    add_step(&c);
    run_step_list();
    EXPECT_EQ(calls, "cb");
}

TEST_F(callbacks, empty_render_list_leaves_everything_alone) {
    run_render_list();
    run_step_list();
    EXPECT_EQ(calls, "");
}

TEST_F(callbacks, full_list_and_unknown_removal_change_nothing) {
    for (std::size_t i = 0; i < callback_slots; ++i) add_step(i % 2 == 0 ? &a : &b);
    const callback_list before = step_list();
    add_step(&c);
    EXPECT_EQ(step_list(), before);
    remove_step(&c);
    EXPECT_EQ(step_list(), before);
    run_step_list();
    EXPECT_EQ(calls.size(), callback_slots);
    EXPECT_EQ(calls.find('c'), std::string::npos);
}

TEST_F(callbacks, removal_takes_the_first_matching_slot) {
    add_step(&a);
    add_step(&b);
    add_step(&a);
    remove_step(&a);
    EXPECT_EQ(step_list()[0], nullptr);
    EXPECT_EQ(step_list()[2], &a);
}

} // namespace
} // namespace show
