// An output: a frame consumer that sends every frame to real LEDs (over the network) or
// to a script (the raw stream), never stopping the show or another output.
#pragma once

#include "host/frame_consumer.h"
#include "outputs/fault_report.h"
#include "outputs/output_settings.h"
#include "outputs/output_status.h"
#include "outputs/wiring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace glowgrid {

// What every kind of output has: its settings and map, its counters, its state and the
// reports of its faults. A kind adds its encoding and its way of sending, and reports
// here what came of each send.
class output : public frame_consumer {
public:
    explicit output(const output_settings& settings, const wiring_map& wiring = {})
        : settings_(settings), wiring_(wiring) {}

    const output_settings& settings() const { return settings_; }
    // The map it was opened with (read from its map file, if it names one).
    const wiring_map& wiring() const { return wiring_; }
    // Any thread.
    output_status status() const;

    // Says goodbye where the protocol has a way to (E1.31's stream-terminated packets)
    // and stops the output's threads; later frames are ignored. The destructor closes.
    virtual void close() = 0;

    // True once the output has ended for good and will send nothing more (a raw reader
    // on standard output that went away); a network output never ends. Any thread.
    virtual bool ended() const { return false; }

protected:
    // Any thread.
    void count_sent(std::uint64_t count) { sent_.fetch_add(count, std::memory_order_relaxed); }
    void count_error() { errors_.fetch_add(1, std::memory_order_relaxed); }
    void set_state(std::string state);

    // For a kind that keeps sending through faults, on the one thread that sends, with
    // steady-clock milliseconds. A failed send is counted, and said on standard error
    // and as the state when fault_report says it is time.
    void report_failure(std::int64_t now_ms, const std::string& what);
    // A send went through: a fault it ends is said to be over, and the first one shows
    // "sending" in place of what came before it (a lookup).
    void report_success(std::int64_t now_ms);
    bool in_fault() const { return faults_.in_fault(); }

private:
    output_settings settings_;
    wiring_map wiring_;
    std::atomic<std::uint64_t> sent_{0};   // datagrams (raw: frames) handed to the system
    std::atomic<std::uint64_t> errors_{0}; // sends or writes that failed
    mutable std::mutex state_mutex_;
    std::string state_;                    // under state_mutex_
    fault_report faults_;                  // the sending thread's
    bool never_reported_sending_ = true;   // the sending thread's
};

// Opens an output for checked settings: reads its map file, gets the E1.31 source id,
// makes its socket or starts its writer. Names are resolved in the background and a
// FIFO waits for its reader in the background, so opening never waits on the network
// or on another program. Null with one line in why when the output cannot be made (a
// bad map file).
std::unique_ptr<output> open_output(const output_settings& settings, std::string& why);

} // namespace glowgrid
