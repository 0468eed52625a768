/*
 * Checks how a list of dimming periods is turned into one line of text by describe_schedule, and
 * into a brightness and a period index for a single minute by schedule_at. Both tests walk a table
 * of cases and give times as minutes since midnight. A period holds its first minute but not its
 * last, and one whose end is not later than its start runs on past midnight.
 */
#include "service/schedule.h"

#include <gtest/gtest.h>

namespace {

using namespace glowgrid;

// Minutes since midnight, so at(9, 30) is 570.
constexpr int at(int hours, int minutes = 0) { return hours * 60 + minutes; }

// The line says what the outputs get, as the darkest period decides each minute, not
// how the periods are written.
TEST(schedule, one_line_says_when_the_outputs_are_blank_or_dimmed) {
    struct case_t {
        std::vector<schedule_period> schedule;
        const char* said;
    };
    // Stretches are listed from the darkest level up, and by start time within a level, whatever
    // the order of the periods. The closing "at 100 % otherwise" goes when the periods cover all
    // 24 hours, as in the last case.
    const case_t cases[] = {
        {{}, "the outputs are at 100 % around the clock"},
        {{{at(22), at(7), 0}, {at(18), at(22), 30}},
         "the outputs are blank 22:00-07:00 and at 30 % 18:00-22:00, at 100 % otherwise"},
        // Overlapping: the darker wins where they meet.
        {{{at(18), at(23), 30}, {at(22), at(7), 0}},
         "the outputs are blank 22:00-07:00 and at 30 % 18:00-22:00, at 100 % otherwise"},
        // Two periods that meet at midnight are one stretch.
        {{{at(0), at(6), 0}, {at(23), at(0), 0}}, "the outputs are blank 23:00-06:00, at 100 % otherwise"},
        {{{at(1), at(2), 0}, {at(13), at(14), 0}, {at(8), at(9, 30), 60}, {at(20), at(21), 10}},
         "the outputs are blank 01:00-02:00 and 13:00-14:00, at 10 % 20:00-21:00 and at 60 % 08:00-09:30, at 100 % "
         "otherwise"},
        {{{at(0), at(12), 50}, {at(12), at(0), 50}}, "the outputs are at 50 % around the clock"},
        {{{at(7), at(22), 40}, {at(22), at(7), 0}}, "the outputs are blank 22:00-07:00 and at 40 % 07:00-22:00"},
    };
    for (const case_t& c : cases) EXPECT_EQ(describe_schedule(c.schedule), c.said);
}

TEST(schedule, the_period_in_force_is_the_darkest_that_holds_the_minute) {
    // The last two periods are equally dark from 22:00 to 23:00, and the expected index 1 shows
    // that the earlier in the list is reported.
    const std::vector<schedule_period> schedule = {{at(18), at(23), 40}, {at(22), at(7), 0}, {at(22), at(23), 0}};
    struct case_t {
        int minute;
        int brightness;
        int period;
    };
    // Index -1 means that no period holds the minute. The cases sit on the edges: 21:59 still has
    // 40 from period 0, 22:00 goes to 0, 06:59 is still dark after midnight, and 07:00 is back at
    // 100.
    for (const case_t c : {case_t{at(12), 100, -1}, case_t{at(18), 40, 0}, case_t{at(22) - 1, 40, 0},
                           case_t{at(22), 0, 1}, case_t{at(6, 59), 0, 1}, case_t{at(7), 100, -1}}) {
        const schedule_moment now = schedule_at(schedule, c.minute);
        EXPECT_EQ(now.brightness, c.brightness) << c.minute;
        EXPECT_EQ(now.period, c.period) << c.minute;
    }
}

} // namespace
