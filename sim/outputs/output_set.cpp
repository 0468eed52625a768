/*
 * Keeps the list of running outputs, feeds them frames and swaps the list while frames go on
 * arriving. A change works on a snapshot: wanted settings are matched against copies of the
 * current ones, the missing outputs are opened, and only then is the list replaced. mutex_ guards
 * outputs_ and is what consume waits for, so update holds it just for the snapshot and the swap,
 * and takes it after update_mutex_.
 */
#include "outputs/output_set.h"

#include "outputs/descriptor_budget.h"
#include "outputs/network_output.h"
#include "outputs/raw_output.h"
#include "outputs/serial_output.h"
#include "outputs/spi_output.h"
#include "outputs/udp_sender.h"

#include <algorithm>
#include <optional>

namespace glowgrid {

// The settings are checked as a whole before an opener touches a device or socket. The default
// case takes the protocols sent over the network: DDP, E1.31 and Art-Net.
std::unique_ptr<output> open_output(const output_settings& settings, std::string& why) {
    if (!validate_output_settings(settings, why)) return nullptr;
    switch (settings.protocol) {
    case output_protocol::raw: return open_raw_output(settings, why);
    case output_protocol::spi: return open_spi_output(settings, why);
    case output_protocol::serial: return open_serial_output(settings, why);
    default: return open_network_output(settings, why);
    }
}

output_set::~output_set() { close_all(); }

void output_set::consume(const frame& shown) {
    // Declared before the batch and therefore released after it: the batch ends while the set is
    // still locked.
    std::lock_guard lock(mutex_);
    // Every output encodes its frame first; the batch then sends all of them at once.
    const udp_batch batch;
    for (const auto& out : outputs_) out->consume(shown);
}

bool output_set::update(const std::vector<output_settings>& wanted, std::string& why) {
    // Held to the end, so no other update can reorder outputs_ between the snapshot and the swap,
    // where kept_from's indices are used.
    std::lock_guard one_update(update_mutex_);
    if (wanted.size() > most_outputs) {
        why = std::to_string(wanted.size()) + " outputs; allowed: at most " + std::to_string(most_outputs);
        return false;
    }
    std::vector<output_settings> current;
    std::vector<wiring_map> current_maps;
    {
        std::lock_guard lock(mutex_);
        for (const auto& out : outputs_) {
            current.push_back(out->settings());
            current_maps.push_back(out->wiring());
        }
    }
    // For each wanted entry the index of the running output it keeps, or -1 to open one: running
    // A, B and wanted B, C, A give 1, -1, 0. taken lets a running output serve one entry only, so
    // A wanted twice keeps one and opens another.
    std::vector<int> kept_from(wanted.size(), -1);
    std::vector<bool> taken(current.size(), false);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // An output that reads a map file is kept only while the file says the same: an
        // edited map opens it anew.
        std::optional<wiring_map> map;
        for (std::size_t j = 0; j < current.size() && kept_from[i] < 0; ++j) {
            if (taken[j] || current[j] != wanted[i]) continue;
            if (!wanted[i].wiring.map_file.empty()) {
                // Read at most once per wanted entry, and only when a running output has equal
                // settings. A map that cannot be read refuses the whole update.
                if (!map && !load_wiring(wanted[i].wiring, map.emplace(), why)) return false;
                if (*map != current_maps[j]) continue;
            }
            taken[j] = true;
            kept_from[i] = static_cast<int>(j);
        }
    }
    // Only while descriptors stay free for the show's own files; the first output that
    // would take one of those is named.
    const descriptor_room room = descriptors_free_for_outputs();
    // Kept outputs add nothing, as they already hold their descriptors; removed ones give no
    // credit, as they close only after the new ones are open. With 5 free and three new outputs of
    // 2 each, the sum runs 2, 4, 6 and the third is named.
    long needed = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (kept_from[i] >= 0) continue;
        needed += descriptors_held(wanted[i]);
        if (needed <= room.free) continue;
        const auto after = std::count(kept_from.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept_from.end(), -1);
        why = "cannot open output " + wanted[i].url +
              (after > 0 ? " (nor the " + std::to_string(after) + " new one" + (after == 1 ? "" : "s") + " after it)" : "") +
              ": only " + std::to_string(std::max(0L, room.free)) + " descriptors are free for outputs (" + room.how +
              "); give fewer outputs, or raise the limit (LimitNOFILE= in the service, ulimit -n in a shell)";
        return false;
    }
    // Open what is new before anything changes, so a failure leaves the set as it was.
    std::vector<std::unique_ptr<output>> fresh(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (kept_from[i] >= 0) continue;
        fresh[i] = open_output(wanted[i], why);
        if (!fresh[i]) return false;
    }
    // Lives outside the locked block, so that closing happens after the lock is released and
    // frames need not wait for it.
    std::vector<std::unique_ptr<output>> removed;
    {
        std::lock_guard lock(mutex_);
        std::vector<std::unique_ptr<output>> next;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            next.push_back(kept_from[i] >= 0 ? std::move(outputs_[static_cast<std::size_t>(kept_from[i])])
                                             : std::move(fresh[i]));
        // Moving a kept output out left a null pointer behind, so what is still set here is no
        // longer wanted.
        for (auto& out : outputs_)
            if (out) removed.push_back(std::move(out));
        outputs_ = std::move(next);
    }
    for (auto& out : removed) out->close();
    return true;
}

std::vector<output_status> output_set::status() const {
    std::lock_guard lock(mutex_);
    std::vector<output_status> all;
    for (const auto& out : outputs_) all.push_back(out->status());
    return all;
}

void output_set::close_all() {
    std::vector<std::unique_ptr<output>> closing;
    {
        std::lock_guard lock(mutex_);
        closing = std::move(outputs_);
        // A moved-from vector has no promised content; clearing makes it empty, and a later
        // close_all, such as the destructor's, finds nothing to close again.
        outputs_.clear();
    }
    for (auto& out : closing) out->close();
}

bool output_set::empty() const {
    std::lock_guard lock(mutex_);
    return outputs_.empty();
}

bool output_set::all_ended() const {
    std::lock_guard lock(mutex_);
    // all_of is true for an empty range, so without the first test a set with no outputs would
    // count as ended.
    return !outputs_.empty() && std::all_of(outputs_.begin(), outputs_.end(), [](const auto& out) { return out->ended(); });
}

} // namespace glowgrid
