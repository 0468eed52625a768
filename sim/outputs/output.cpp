/*
 * Keeps an output's counters, state text and fault reports: the sending thread updates them after
 * its sends, while any thread may read a snapshot through status(), with relaxed atomics for the
 * counts and a mutex for the text.
 */
#include "outputs/output.h"

#include "host_io/log_line.h"

#include <utility>

namespace glowgrid {

output_status output::status() const {
    output_status s;
    s.name = settings_.url;
    s.packets_sent = sent_.load(std::memory_order_relaxed);
    s.errors = errors_.load(std::memory_order_relaxed);
    std::lock_guard lock(state_mutex_);
    s.state = state_;
    return s;
}

void output::set_state(std::string state) {
    std::lock_guard lock(state_mutex_);
    state_ = std::move(state);
}

void output::report_failure(std::int64_t now_ms, const std::string& what) {
    count_error();
    if (faults_.failed(now_ms, what)) {
        log_line("glowgrid: output " + settings_.url + ": " + what);
        set_state(what);
    }
}

void output::report_success(std::int64_t now_ms) {
    if (faults_.succeeded(now_ms)) {
        log_line("glowgrid: output " + settings_.url + ": sending again");
        set_state("sending");
    } else if (!faults_.in_fault() && never_reported_sending_) {
        // Reached at most once, on the first success, to replace an earlier state such as a name
        // lookup's.
        set_state("sending");
    }
    never_reported_sending_ = false;
}

} // namespace glowgrid
