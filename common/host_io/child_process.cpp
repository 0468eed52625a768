#include "host_io/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace glowgrid {
namespace {

// The program's path: argv[0] itself when it holds a slash, otherwise the first
// executable match in PATH. Looked up before fork, since the child may only make
// async-signal-safe calls (the parent may have threads).
std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs in the child between fork and exec: only async-signal-safe calls. Reports the
// errno of a failed step through `report` and ends.
[[noreturn]] void become_child(const child_launch& launch, const char* program, char* const* argv, pid_t parent,
                               int null_fd, int report) {
    if (launch.own_process_group) setpgid(0, 0);
    if (launch.dies_with_parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (getppid() != parent) _exit(127);
    }
    const int sources[3] = {launch.stdin_fd, launch.stdout_fd, launch.stderr_fd};
    for (int target = 0; target < 3; ++target) {
        const int source = sources[target] >= 0 ? sources[target] : null_fd;
        if (dup2(source, target) < 0) break;
    }
    // Signals the parent ignores stay ignored across exec; the child should see them.
    signal(SIGPIPE, SIG_DFL);
    execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    _exit(127);
}

} // namespace

pid_t start_child(const child_launch& launch, std::string& why) {
    if (launch.argv.empty()) {
        why = "no program to start";
        return -1;
    }
    const std::string program = find_program(launch.argv[0]);
    if (program.empty()) {
        why = "cannot start " + launch.argv[0] + ": not found in PATH";
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2];
    if (null_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
        why = "cannot start " + launch.argv[0] + ": " + std::strerror(errno);
        if (null_fd >= 0) close(null_fd);
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) become_child(launch, program.c_str(), argv.data(), parent, null_fd, report[1]);
    const int fork_error = errno;
    close(report[1]);
    close(null_fd);
    if (pid < 0) {
        close(report[0]);
        why = "cannot start " + launch.argv[0] + ": " + std::strerror(fork_error);
        return -1;
    }
    // The report pipe closes without a word when exec succeeds.
    int error = 0;
    ssize_t n = 0;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(report[0]);
    if (n == sizeof error) {
        wait_child(pid);
        why = "cannot start " + launch.argv[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with wait status " + std::to_string(status);
}

} // namespace glowgrid
