// A private X server (Xvfb) for one test: it picks a free display number itself
// (-displayfd), so tests running side by side on one machine never collide.
#pragma once

#include "support/child_process.h"

#include <string>

namespace test_support {

class virtual_display {
public:
    virtual_display() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        spawn_options options;
        options.pass_fd_as_3 = fds[1];
        options.stderr_file = "/dev/null";
        server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, options);
        close(fds[1]);
        // Xvfb writes the number and a newline once it accepts clients.
        const std::string number = read_line(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        const auto digits = number.find_first_not_of("0123456789");
        if (number.empty() || digits == 0) {
            stop();
            throw std::runtime_error("Xvfb did not start");
        }
        name_ = ":" + number.substr(0, digits);
    }
    ~virtual_display() { stop(); }
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    const std::string& name() const { return name_; }

private:
    static std::string read_line(int fd, std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            if (read(fd, &c, 1) != 1) break;
            line += c;
        }
        return line;
    }

    void stop() {
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            wait_for(server_, std::chrono::seconds(10));
        }
    }

    child server_;
    std::string name_;
};

} // namespace test_support
