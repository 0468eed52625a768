// Starting another program (ffmpeg for the videos) and waiting for it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace glowgrid {

struct child_launch {
    std::vector<std::string> argv; // argv[0] is looked up in PATH
    int stdin_fd = -1;             // dup'ed to the child's 0, 1 and 2; -1: /dev/null
    int stdout_fd = -1;
    int stderr_fd = -1;
    // The child gets a process group of its own, so Ctrl-C in the terminal reaches only
    // its parent, which then ends it in order.
    bool own_process_group = false;
    // The child is killed when the thread that started it ends, also when the parent is
    // killed outright (SIGKILL), so it never outlives us.
    bool dies_with_parent = false;
};

// Starts the program; its process id, or -1 with a one-line reason (a program that
// cannot be found or run is reported here, not as an exit status).
pid_t start_child(const child_launch& launch, std::string& why);

// Waits for the child to end, through interruptions; its wait status.
int wait_child(pid_t pid);

// "exited with status 3", "was killed by signal 9": a wait status for a message.
std::string describe_status(int status);

} // namespace glowgrid
