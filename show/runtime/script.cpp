// The coroutine is built on ucontext: makecontext gives the script its own stack and
// swapcontext switches between it and main_step. AddressSanitizer must be told about
// every switch, or it takes the script's frames for a stack overflow.
#include "runtime/script.h"

#include "runtime/platform.h"

#include <ucontext.h>

#if defined(__SANITIZE_ADDRESS__)
#define SHOW_FIBER_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOW_FIBER_ANNOTATIONS 1
#endif
#endif
#if defined(SHOW_FIBER_ANNOTATIONS)
#include <sanitizer/common_interface_defs.h>
#endif

namespace show {
namespace {

// The script's stack: allocated by script_init, released by script_shutdown.
constinit void* script_stack = nullptr;
// Ticks before the next resumption; 0 when the library is loaded.
constinit std::uint32_t waiting = 0;
// Where the next resumption goes: the entry the library's start-up hands over (or a
// test's), until it has started.
using script_entry = void (*)();
constinit script_entry entry_routine = nullptr;
constinit bool started = false;
constinit bool running = false;
// The suspended script, and the main_step that resumed it.
ucontext_t script_context;
ucontext_t step_context;

#if defined(SHOW_FIBER_ANNOTATIONS)
// The caller's stack as the sanitizer reported it on the way into the script.
constinit const void* step_stack_bottom = nullptr;
constinit std::size_t step_stack_size = 0;
#endif

void enter_script_stack_notice() {
#if defined(SHOW_FIBER_ANNOTATIONS)
    __sanitizer_finish_switch_fiber(nullptr, &step_stack_bottom, &step_stack_size);
#endif
}

// Runs on the fresh script stack. The show programme never returns; a test entry that
// does is parked in an endless wait.
void script_trampoline() {
    enter_script_stack_notice();
    entry_routine();
    for (;;) wait_ticks(0xFFFFFFFFu);
}

void switch_to_script() {
#if defined(SHOW_FIBER_ANNOTATIONS)
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, script_stack, script_stack_size);
    swapcontext(&step_context, &script_context);
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#else
    swapcontext(&step_context, &script_context);
#endif
}

void switch_to_step() {
#if defined(SHOW_FIBER_ANNOTATIONS)
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, step_stack_bottom, step_stack_size);
    swapcontext(&script_context, &step_context);
    __sanitizer_finish_switch_fiber(fake_stack, &step_stack_bottom, &step_stack_size);
#else
    swapcontext(&script_context, &step_context);
#endif
}

void prepare_fresh_script() {
    getcontext(&script_context);
    script_context.uc_stack.ss_sp = script_stack;
    script_context.uc_stack.ss_size = script_stack_size;
    script_context.uc_link = nullptr;
    makecontext(&script_context, &script_trampoline, 0);
    started = true;
}

} // namespace

void script_init(void (*entry)()) {
    if (script_stack == nullptr) script_stack = heap_allocate(script_stack_size);
    if (!started) entry_routine = entry;
}

void script_shutdown() {
    heap_release(script_stack);
    script_stack = nullptr;
}

void script_resume_if_due() {
    if (waiting != 0 || script_stack == nullptr || entry_routine == nullptr || running) return;
    if (!started) prepare_fresh_script();
    running = true;
    switch_to_script();
    running = false;
}

void script_count_down() { waiting -= 1; }

void wait_ticks(std::uint32_t n) {
    // Outside the script there is no step context to return to.
    if (!running) return;
    waiting = n;
    switch_to_step();
}

std::uint32_t wait_count() { return waiting; }

bool script_running() { return running; }

void script_restart(void (*entry)()) {
    entry_routine = entry;
    started = false;
    waiting = 0;
}

} // namespace show
