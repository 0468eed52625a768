// Waiting in tests: poll for the state a test needs, under a generous deadline, instead
// of sleeping for a time that a busy machine may not honour.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Calls `ready` every millisecond until it returns true (then true) or `deadline` has
// passed (then false).
template <typename Ready>
bool poll_until(Ready ready, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_support
