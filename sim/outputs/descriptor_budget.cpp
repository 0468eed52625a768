#include "outputs/descriptor_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <limits>

namespace glowgrid {
namespace {

// The descriptors this process has open now, or -1 when /proc cannot tell.
long open_descriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    long count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    // The folder's own descriptor was counted too.
    return count - 1;
}

} // namespace

int descriptors_held(const output_settings& settings) {
    // Network outputs send through the few sockets they all share; standard output is
    // open already; a device or its file holds one.
    if (settings.protocol == output_protocol::spi || settings.protocol == output_protocol::serial) return 1;
    return settings.protocol == output_protocol::raw && settings.raw_path != "-" ? 1 : 0;
}

descriptor_room descriptors_free_for_outputs() {
    rlimit limit{};
    const long open_now = open_descriptors();
    if (open_now < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {std::numeric_limits<long>::max(), "the system cannot tell how many glowgrid may open"};
    const long most = static_cast<long>(limit.rlim_cur);
    return {most - open_now - descriptors_kept_for_the_show,
            "glowgrid may open " + std::to_string(most) + ", has " + std::to_string(open_now) + " open and keeps " +
                std::to_string(descriptors_kept_for_the_show) + " for the show's own files"};
}

} // namespace glowgrid
