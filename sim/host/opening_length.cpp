#include "host/opening_length.h"

#include "host/child_process.h"
#include "host/show_binding.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace glowgrid {

std::optional<std::int64_t> measure_opening(std::string& why) {
    const std::string program = beside_program("opening_length");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        why = std::string("cannot measure the opening: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The archive's problems are the show's to report, once, when it plays: the child's
    // standard error goes to /dev/null.
    const pid_t pid = start_child({{program}, -1, out[1], -1, false, false}, why);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        why = "cannot measure the opening: " + why;
        return std::nullopt;
    }
    std::string said;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const int status = wait_child(pid);
    char* end = nullptr;
    const long long ticks = std::strtoll(said.c_str(), &end, 10);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == said.c_str() || *end != '\n' || ticks <= 0) {
        why = "cannot measure the opening: " + program + " failed";
        return std::nullopt;
    }
    return ticks;
}

} // namespace glowgrid
