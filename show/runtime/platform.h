// The show's only contact with the operating system: the heap, the millisecond
// clock and whole-file reading. Everything else in the library goes through here,
// so tests can watch the heap and replace the clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace show {

// Returns a zero-filled block of `bytes` bytes, or nullptr when the heap is exhausted.
// A request of 0 bytes still returns a distinct block.
void* heap_allocate(std::size_t bytes);

// Releases a block from heap_allocate; nullptr is ignored.
void heap_release(void* block);

// Blocks and bytes currently allocated through heap_allocate (for leak and growth checks).
struct heap_usage {
    std::size_t blocks;
    std::size_t bytes;
};
heap_usage heap_in_use();

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits: the show's tick counter.
std::uint32_t tick_count();

// Replaces the clock behind tick_count (nullptr restores the real one). For tests.
using tick_source = std::uint32_t (*)();
void set_tick_source(tick_source source);

} // namespace show
