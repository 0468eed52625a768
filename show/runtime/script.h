// The show script: one straight-line programme that runs as a coroutine on its own
// stack inside main_step and lets time pass only through wait_ticks. A wait may
// happen at any call depth; the script's call frames survive it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace show {

// Stack of the script. 16384 bytes hold the show's call depth; sanitizer builds
// get more, since their instrumented frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t script_stack_size = 65536;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::size_t script_stack_size = 65536;
#else
inline constexpr std::size_t script_stack_size = 16384;
#endif
#else
inline constexpr std::size_t script_stack_size = 16384;
#endif

// Allocates the zero-filled script stack; the script starts at `entry` at the first
// resumption. The runtime knows no programme: the library's start-up names it.
void script_init(void (*entry)());

// Releases the script stack; the script is never resumed again.
void script_shutdown();

// First part of a tick: when the wait has run out, run the script until its next wait.
void script_resume_if_due();

// Last part of a tick: wait_count -= 1 (unsigned, wraps from 0).
void script_count_down();

// Called only by the script: let n ticks pass (n >= 1). The step list runs n times,
// the first time in the current main_step, before the script continues.
void wait_ticks(std::uint32_t n);

// Ticks left before the script is resumed.
std::uint32_t wait_count();

// True while the script runs (between its resumption and its next wait).
bool script_running();

// Start the script afresh at `entry` at the next resumption, abandoning the current
// one wherever it waits. An entry that returns waits forever. For tests; the show's
// own entry is the show programme.
void script_restart(void (*entry)());

} // namespace show
