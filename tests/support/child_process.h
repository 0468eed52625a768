// Starting other programs from a test: with extra or removed environment variables, a
// working directory, captured output, and a deadline after which they are killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// Environment changes: a name mapped to a value sets it, to nullopt removes it.
using environment_changes = std::map<std::string, std::optional<std::string>>;

struct spawn_options {
    std::string working_directory;   // empty: the test's own
    environment_changes environment;
    bool capture_stdout = false;     // read through child::stdout_fd
    std::string stdout_file;         // empty: the test's own standard output (unless captured)
    std::string stderr_file;         // empty: the test's own standard error
    int stderr_fd = -1;              // an open descriptor the child gets as its standard error
    int pass_fd_as_3 = -1;           // an open descriptor the child sees as descriptor 3
};

struct child {
    pid_t pid = -1;
    int stdout_fd = -1;
};

inline std::vector<std::string> changed_environment(const environment_changes& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0) result.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

inline child spawn(const std::vector<std::string>& argv, const spawn_options& options = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (options.capture_stdout) {
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    if (!options.stdout_file.empty() && !options.capture_stdout)
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stderr_file.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stderr_fd, 2);
    if (options.pass_fd_as_3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.pass_fd_as_3, 3);
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = changed_environment(options.environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    child c;
    const int failed = posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (options.capture_stdout) close(out[1]);
    if (failed != 0) {
        if (options.capture_stdout) close(out[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
    c.stdout_fd = out[0];
    return c;
}

// Waits for the child to end; its exit status, or nullopt (and the child killed) when it
// does not end before the deadline or dies from a signal.
inline std::optional<int> wait_for(child& c, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(c.pid, &status, WNOHANG);
        if (done == c.pid) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            c.pid = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    c.pid = -1;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

// What the child writes to `fd` until it closes it or the deadline passes; closes fd.
inline std::string read_all(int fd, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string data;
    char buffer[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return data;
}

struct run_result {
    std::optional<int> status;
    std::string out;
};

// Runs a short command to its end, capturing its standard output.
inline run_result run(const std::vector<std::string>& argv, spawn_options options = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    options.capture_stdout = true;
    child c = spawn(argv, options);
    run_result result;
    result.out = read_all(c.stdout_fd, deadline);
    result.status = wait_for(c, deadline);
    return result;
}

} // namespace test_support
