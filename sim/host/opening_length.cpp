/*
 * Learns how long the opening lasts, and at which tick its parts begin, by running opening_length
 * as a child process and parsing what it prints. Both public functions go through
 * ask_opening_length, which collects the whole output from a pipe before either looks at it.
 * Nothing is cached, so each call starts a new child and blocks until it ends.
 */
#include "host/opening_length.h"

#include "host_io/child_process.h"
#include "show_binding/show_binding.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace glowgrid {
namespace {

// What opening_length says with `arguments`, or nothing with a reason.
std::optional<std::string> ask_opening_length(std::vector<std::string> arguments, std::string& why) {
    const std::string program = beside_program("opening_length");
    arguments.insert(arguments.begin(), program);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        why = std::string("cannot measure the opening: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The archive's problems are the show's to report, once, when it plays: the child's
    // standard error goes to /dev/null.
    const pid_t pid = start_child({arguments, -1, out[1], -1, false, false}, why);
    // The parent's copy of the write end must go before the loop below: while it stays open, read
    // never reports end of file and the loop hangs.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        why = "cannot measure the opening: " + why;
        return std::nullopt;
    }
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // Waited for only after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    const int status = wait_child(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.empty()) {
        why = "cannot measure the opening: " + program + " failed";
        return std::nullopt;
    }
    return said;
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::optional<std::int64_t> measure_opening(std::string& why) {
    const std::optional<std::string> said = ask_opening_length({}, why);
    if (!said) return std::nullopt;
    char* end = nullptr;
    const long long ticks = std::strtoll(said->c_str(), &end, 10);
    // The number must be positive and end right at a newline: "1234\n" gives 1234, while "1234 x",
    // "0\n" and a line without digits are refused.
    if (end == said->c_str() || *end != '\n' || ticks <= 0) {
        why = "cannot measure the opening: opening_length said '" + said->substr(0, said->find('\n')) + "'";
        return std::nullopt;
    }
    return ticks;
}

std::optional<std::int64_t> opening_part_tick(const std::string& where, std::string& why) {
    const std::optional<std::string> said = ask_opening_length({"--parts"}, why);
    if (!said) return std::nullopt;
    // Lines of "TICK digit_rain", "TICK heading", "TICK person N NICKNAME", "TICK loop".
    std::istringstream lines(*said);
    std::string line;
    std::size_t people = 0;
    const std::string wanted = lower(where);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::int64_t tick = 0;
        std::string part, number, nickname;
        if (!(words >> tick >> part)) continue;
        if (part == "person") {
            words >> number >> nickname;
            ++people;
            // Numbers are compared as text, so "01" does not find person 1. With "500 person 1
            // Fox", each of "1", "FOX" and "names" returns 500.
            if (wanted == number || wanted == lower(nickname) || (wanted == "names" && number == "1")) return tick;
        } else if (wanted == part) {
            return tick;
        }
    }
    why = "--from " + where + ": the opening has heading, names, loop and the people 1 to " + std::to_string(people) +
          " (by number or nickname)";
    return std::nullopt;
}

} // namespace glowgrid
