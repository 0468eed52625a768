// When an output's trouble is worth a line on standard error: the first time a fault
// is seen, again at most once a minute while it lasts (or at once when it changes), and
// once when it is over. Times are steady-clock milliseconds passed in, so tests can
// drive them.
#pragma once

#include <cstdint>
#include <string>

namespace glowgrid {

class fault_report {
public:
    // A quiet spell this long after the last fault counts as recovery; asynchronous
    // errors (an ICMP "port unreachable") only show on the send after the failed one.
    static constexpr std::int64_t recovery_ms = 2000;
    static constexpr std::int64_t repeat_ms = 60000;

    // A send failed with `what`. Returns true when the line should be printed now.
    bool failed(std::int64_t now_ms, const std::string& what);

    // A send went through. Returns true when this ends a fault (print the recovery line).
    bool succeeded(std::int64_t now_ms);

    bool in_fault() const { return in_fault_; }
    const std::string& fault() const { return what_; }

private:
    bool in_fault_ = false;
    std::string what_;
    std::int64_t last_fault_ms_ = 0;
    std::int64_t last_printed_ms_ = 0;
};

} // namespace glowgrid
