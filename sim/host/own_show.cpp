#include "host/own_show.h"

#include "host_io/data_folder.h"

#include "show_archive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace glowgrid {
namespace {

// The slot's descriptor (made by make_show_slot, kept open for the life of the process
// and inherited by the programs glowgrid starts, which read the same show) and a copy of
// what it holds.
constinit int slot_fd = -1;
std::vector<std::uint8_t> in_slot;

} // namespace

compiled_show compile_show(const std::string& content_file) {
    content::packed_show packed = content::pack_show(content_file, std::filesystem::path(data_folder()) / "fonts");
    return {std::move(packed.archive), std::move(packed.problems)};
}

bool make_show_slot(std::string& why) {
    if (slot_fd >= 0) return true;
    // Not closed on exec: the opening_length child reads the show through it too.
    const int fd = memfd_create("glowgrid-show", 0);
    if (fd < 0) {
        why = std::string("cannot make room for a show of one's own: ") + std::strerror(errno);
        return false;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (setenv("SHOWCORE_ARCHIVE", path.c_str(), 1) != 0) {
        why = std::string("cannot hand a show of one's own to the library: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    slot_fd = fd;
    return true;
}

bool have_show_slot() { return slot_fd >= 0; }

bool fill_show_slot(const std::vector<std::uint8_t>& archive, std::string& why) {
    if (slot_fd < 0 && !make_show_slot(why)) return false;
    bool written = ftruncate(slot_fd, 0) == 0;
    for (std::size_t done = 0; written && done < archive.size();) {
        const ssize_t n = pwrite(slot_fd, archive.data() + done, archive.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    if (!written) {
        why = std::string("cannot hold the show in memory: ") + std::strerror(errno);
        // An empty slot plays the built-in show rather than half an archive.
        [[maybe_unused]] const int emptied = ftruncate(slot_fd, 0);
        in_slot.clear();
        return false;
    }
    in_slot = archive;
    return true;
}

const std::vector<std::uint8_t>& show_in_slot() { return in_slot; }

} // namespace glowgrid
