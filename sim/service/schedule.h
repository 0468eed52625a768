// The daily schedule as a person reads it: one line that says when the outputs are
// blank or dimmed, and which period is in force at a given minute.
#pragma once

#include "service/config.h"

#include <string>
#include <vector>

namespace glowgrid {

// When the schedule dims or blanks the outputs, as the darkest period that holds each
// minute decides: "the outputs are blank 22:00-07:00 and at 30 % 18:00-22:00, at 100 %
// otherwise". Overlaps are shown as they come out, not as they are written.
std::string describe_schedule(const std::vector<schedule_period>& schedule);

// The schedule at one minute of the day: the brightness the outputs get and the period
// that gives it (the darkest that holds the minute, the first of equals), or -1 when
// none holds it and the outputs are at 100 %.
struct schedule_moment {
    int brightness = 100;
    int period = -1; // index into the schedule
};
schedule_moment schedule_at(const std::vector<schedule_period>& schedule, int minute);

// "HH:MM" for minutes after midnight.
std::string time_of_day_text(int minute);

} // namespace glowgrid
