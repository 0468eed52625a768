#include "runtime/platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace show {
namespace {

// Live blocks and their usable sizes, kept by heap_allocate and heap_release.
constinit heap_usage usage{};

// Set by tests to make every allocation fail.
constinit bool heap_failing = false;

// Set by tests to drive the clock; nullptr means CLOCK_MONOTONIC.
constinit tick_source clock_override = nullptr;

// Set by tests to collect error lines; nullptr means standard error.
constinit error_sink error_override = nullptr;

// Counts a block the heap has just given, if it gave one.
void* counted(void* block) {
    if (block != nullptr) {
        usage.blocks += 1;
        usage.bytes += malloc_usable_size(block);
    }
    return block;
}

} // namespace

void* heap_allocate(std::size_t bytes) {
    if (heap_failing) return nullptr;
    return counted(std::calloc(1, bytes == 0 ? 1 : bytes));
}

void* heap_allocate_unset(std::size_t bytes) {
    if (heap_failing) return nullptr;
    return counted(std::malloc(bytes == 0 ? 1 : bytes));
}

void heap_prefault(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (block == nullptr || bytes == 0) return;
    // From the start of the block's first page: every page it touches is mapped, and
    // populating one changes nothing in it. A kernel older than 5.14 refuses the advice,
    // and the pages then come when touched.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = start & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), start + bytes - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void set_heap_failure(bool fail) { heap_failing = fail; }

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

file_contents read_whole_file(const char* path, room_for_file room_before) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, nullptr, 0, errno};
    struct stat info{};
    const int error = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error != 0) {
        close(fd);
        return {nullptr, nullptr, 0, error};
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    std::size_t room = room_before != nullptr ? room_before(size) : 0;
    // Not zero-filled: only the bytes read are handed on. The room is a convenience, so
    // without the memory for it the file is still read.
    auto* block = room <= SIZE_MAX - size ? static_cast<std::uint8_t*>(heap_allocate_unset(room + size)) : nullptr;
    if (block == nullptr && room > 0) {
        room = 0;
        block = static_cast<std::uint8_t*>(heap_allocate_unset(size));
    }
    if (block == nullptr) {
        close(fd);
        return {nullptr, nullptr, 0, ENOMEM};
    }
    heap_prefault(block, room + size);
    std::uint8_t* const bytes = block + room;
    // A file that shrinks while it is read yields what it still has; one that grows
    // yields the size it had when it was opened.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int read_error = errno;
            heap_release(block);
            close(fd);
            return {nullptr, nullptr, 0, read_error};
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return {block, bytes, done, 0};
}

const char* environment_value(const char* name) { return std::getenv(name); }

bool is_empty_file(const char* path) {
    struct stat info{};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

void error_line(const char* line) {
    if (error_override != nullptr) {
        error_override(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line);
}

void set_error_sink(error_sink sink) { error_override = sink; }

} // namespace show
