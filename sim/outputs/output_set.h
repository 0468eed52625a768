// All of a run's outputs as one frame consumer, which can be changed while the show
// plays: a reload keeps the outputs whose settings stay the same (their sequence
// numbers go on), opens the new ones and closes the ones no longer wanted.
#pragma once

#include "host/frame_consumer.h"
#include "outputs/output.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace glowgrid {

class output_set final : public frame_consumer {
public:
    output_set() = default;
    output_set(const output_set&) = delete;
    output_set& operator=(const output_set&) = delete;
    ~output_set() override;

    // Hands the frame to every output in turn, and sends all their datagrams in one
    // batch. Holds the set's lock only while it does, so a change from another thread
    // waits at most one frame's sending.
    void consume(const frame& shown) override;

    // Makes the set exactly `wanted`, in that order: outputs with equal settings (and,
    // for a map file, the same map in it now) are kept, the others opened; removed ones
    // are closed after the change (E1.31 sends its goodbye). All or nothing: when one
    // cannot be opened, when there are more than most_outputs, or when the new ones would
    // leave too few descriptors for the show (descriptor_budget.h), nothing changes and
    // why says which in one line.
    bool update(const std::vector<output_settings>& wanted, std::string& why);

    // Each output's counters and state, in the set's order.
    std::vector<output_status> status() const;

    // Closes every output (E1.31 says goodbye); the set is empty afterwards.
    void close_all();

    bool empty() const;

    // True when the set holds outputs and every one of them has ended for good.
    bool all_ended() const;

private:
    std::mutex update_mutex_; // one update at a time
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<output>> outputs_; // under mutex_
};

} // namespace glowgrid
