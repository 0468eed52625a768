// Frames a board received, matched in order against the frames the show's own clock
// gives (--dump), so a test can say that a board got the show as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace output_tests {

// Takes the frames a receiver got, in order, and finds each among the reference frames:
// at the place after the last one found, or a little later (a late stepping plays two
// ticks and shows only the second); a repeat of the last one found is allowed too. The
// show holds pictures for many ticks, so the search goes on from the first equal frame.
struct frame_matcher {
    const std::vector<std::vector<std::uint8_t>>& reference;
    std::size_t next = 0; // the reference frame to look for first
    int received = 0;
    int leading = 0;      // frames before the first one found
    int unmatched = 0;

    bool done() const { return next == reference.size(); }

    void take(const std::vector<std::uint8_t>& got) {
        if (done()) return;
        ++received;
        for (std::size_t i = next; i < std::min(reference.size(), next + 200); ++i) {
            if (reference[i] == got) {
                next = i + 1;
                return;
            }
        }
        if (next > 0 && got == reference[next - 1]) return;
        ++(next == 0 ? leading : unmatched);
    }
};

} // namespace output_tests
