#include "host/opening_length.h"

#include "host/show_binding.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace glowgrid {

std::optional<std::int64_t> measure_opening(std::string& why) {
    const std::string program = beside_program("opening_length");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        why = std::string("cannot measure the opening: ") + std::strerror(errno);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The archive's problems are the show's to report, once, when it plays.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        why = "cannot measure the opening: cannot run " + program + ": " + std::strerror(spawned);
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
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    char* end = nullptr;
    const long long ticks = std::strtoll(said.c_str(), &end, 10);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == said.c_str() || *end != '\n' || ticks <= 0) {
        why = "cannot measure the opening: " + program + " failed";
        return std::nullopt;
    }
    return ticks;
}

} // namespace glowgrid
