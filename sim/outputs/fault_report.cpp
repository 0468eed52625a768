/*
 * Keeps one fault record, which failures refresh and a late enough success clears.
 */
#include "outputs/fault_report.h"

namespace glowgrid {

bool fault_report::failed(std::int64_t now_ms, const std::string& what) {
    const bool print = !in_fault_ || what != what_ || now_ms - last_printed_ms_ >= repeat_ms;
    in_fault_ = true;
    what_ = what;
    last_fault_ms_ = now_ms;
    // Suppressed repeats leave this time alone, or frequent identical failures would never print
    // again.
    if (print) last_printed_ms_ = now_ms;
    return print;
}

bool fault_report::succeeded(std::int64_t now_ms) {
    // A success 1999 ms after the last failure leaves the fault standing.
    if (!in_fault_ || now_ms - last_fault_ms_ < recovery_ms) return false;
    in_fault_ = false;
    what_.clear();
    return true;
}

} // namespace glowgrid
