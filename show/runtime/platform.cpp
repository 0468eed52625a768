#include "runtime/platform.h"

#include <malloc.h>
#include <time.h>

#include <cstdlib>

namespace show {
namespace {

// Live blocks and their usable sizes, kept by heap_allocate and heap_release.
constinit heap_usage usage{};

// Set by tests to drive the clock; nullptr means CLOCK_MONOTONIC.
constinit tick_source clock_override = nullptr;

} // namespace

void* heap_allocate(std::size_t bytes) {
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        usage.blocks += 1;
        usage.bytes += malloc_usable_size(block);
    }
    return block;
}

void heap_release(void* block) {
    if (block == nullptr) return;
    usage.blocks -= 1;
    usage.bytes -= malloc_usable_size(block);
    std::free(block);
}

heap_usage heap_in_use() { return usage; }

std::uint32_t tick_count() {
    if (clock_override != nullptr) return clock_override();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void set_tick_source(tick_source source) { clock_override = source; }

} // namespace show
