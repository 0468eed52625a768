// The show's only contact with the operating system: the heap, the millisecond
// clock, whole-file reading and the one line of text a person may see on standard
// error. Everything else in the library goes through here, so tests can watch the
// heap, replace the clock and collect the error lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace show {

// Returns a zero-filled block of `bytes` bytes, or nullptr when the heap is exhausted.
// A request of 0 bytes still returns a distinct block.
void* heap_allocate(std::size_t bytes);

// Returns a block of `bytes` bytes whose contents are not set, or nullptr: for work
// memory that is written before it is read, where zero-filling would only cost time.
// Counted and released like a block from heap_allocate.
void* heap_allocate_unset(std::size_t bytes);

// Has the system give `bytes` bytes of a block from heap_allocate or heap_allocate_unset,
// from `block` on, their memory now, in one call, rather than page by page as they are
// first written: for a large block about to be written through, where a fault per page
// costs more than the writing. The contents stay as they are. Where the system cannot,
// nothing happens and the pages come as they are touched.
void heap_prefault(void* block, std::size_t bytes);

// Releases a block from heap_allocate; nullptr is ignored.
void heap_release(void* block);

// While set, heap_allocate and heap_allocate_unset return nullptr as an exhausted heap
// does, so tests can show what a failed allocation leads to. For tests.
void set_heap_failure(bool fail);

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

// A whole file read into one heap block. On success `error` is 0, `block` is the heap
// block (the caller releases it with heap_release) and `bytes` holds `size` bytes, the
// file's, inside it; on failure `error` is the errno value and there is no block.
struct file_contents {
    std::uint8_t* block;
    std::uint8_t* bytes;
    std::size_t size;
    int error;
};

// Bytes the block is to hold before the file's, given the file's size: room for a
// caller that goes on working in the block.
using room_for_file = std::size_t (*)(std::size_t file_size);

// Reads the regular file at `path` (relative to the current directory or absolute).
// The block is sized by the file and the room asked for, so nothing else is ever
// allocated; the room's bytes are not set. A path that is not a regular file fails with
// EINVAL.
file_contents read_whole_file(const char* path, room_for_file room_before = nullptr);

// The value of the environment variable `name`, or nullptr when it is not set.
const char* environment_value(const char* name);

// Whether `path` names a regular file of 0 bytes.
bool is_empty_file(const char* path);

// Writes `line` and a newline to standard error: how a person running the show learns
// why a picture is missing. The host is never told.
void error_line(const char* line);

// Sends error lines to `sink` in place of standard error (nullptr restores it). For
// tests and the fuzzer.
using error_sink = void (*)(const char* line);
void set_error_sink(error_sink sink);

} // namespace show
