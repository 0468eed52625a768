/*
 * Resolves overlapping periods minute by minute and puts the result into one sentence. schedule_at
 * holds the single rule for which period wins; stretches_of asks it for each of the 1440 minutes
 * and joins equal neighbours, and describe_schedule groups those stretches by brightness and words
 * them. So the sentence follows the same rule as a lookup of one minute. Nothing is kept between
 * calls.
 */
#include "service/schedule.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace glowgrid {
namespace {

constexpr int minutes_per_day = 24 * 60;

// A stretch of the day at one brightness: from `start` for `length` minutes, perhaps
// past midnight.
struct stretch {
    int start;
    int length;
    int brightness;
};

// The day cut where the brightness changes; a stretch that runs through midnight is one.
std::vector<stretch> stretches_of(const std::vector<schedule_period>& schedule) {
    std::array<int, minutes_per_day> level{};
    for (int m = 0; m < minutes_per_day; ++m) level[static_cast<std::size_t>(m)] = schedule_at(schedule, m).brightness;
    std::vector<stretch> all;
    for (int m = 0; m < minutes_per_day; ++m) {
        // A stretch opens with length 0 and the increment below counts its first minute too, so
        // the lengths add up to 1440.
        if (all.empty() || all.back().brightness != level[static_cast<std::size_t>(m)])
            all.push_back({m, 0, level[static_cast<std::size_t>(m)]});
        ++all.back().length;
    }
    // With blank 22:00-07:00 the cuts are 0+420, 420+900 and 1320+120 (start+length); the first is
    // joined to the last as 1320+540. The size check keeps a lone stretch from being joined to
    // itself and erased.
    if (all.size() > 1 && all.front().brightness == all.back().brightness) {
        all.back().length += all.front().length;
        all.erase(all.begin());
    }
    return all;
}

std::string level_text(int brightness) { return brightness == 0 ? "blank" : "at " + std::to_string(brightness) + " %"; }

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

std::string time_of_day_text(int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

schedule_moment schedule_at(const std::vector<schedule_period>& schedule, int minute) {
    schedule_moment now;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const schedule_period& p = schedule[i];
        // A period that does not end after it starts wraps: 22:00-07:00 holds 23:00 by the first
        // test and 01:00 by the second. Equal ends hold the whole day.
        const bool inside = p.from < p.until ? minute >= p.from && minute < p.until
                                             : minute >= p.from || minute < p.until;
        // Strictly darker, so the first of equals stays; a period at 100 never replaces the
        // default and leaves the index at -1.
        if (inside && p.brightness < now.brightness) now = {p.brightness, static_cast<int>(i)};
    }
    return now;
}

std::string describe_schedule(const std::vector<schedule_period>& schedule) {
    const std::vector<stretch> day = stretches_of(schedule);
    if (day.size() == 1) return "the outputs are " + level_text(day.front().brightness) + " around the clock";
    // From here on the day has at least two levels, none above 100, so one is below it and the
    // list of parts cannot be empty.
    std::vector<int> levels;
    for (const stretch& s : day)
        if (s.brightness < 100 && std::find(levels.begin(), levels.end(), s.brightness) == levels.end())
            levels.push_back(s.brightness);
    std::sort(levels.begin(), levels.end());
    std::vector<std::string> parts;
    for (const int brightness : levels) {
        std::vector<stretch> at_level;
        for (const stretch& s : day)
            if (s.brightness == brightness) at_level.push_back(s);
        std::sort(at_level.begin(), at_level.end(), [](const stretch& a, const stretch& b) { return a.start < b.start; });
        std::string times;
        for (const stretch& s : at_level)
            times += (times.empty() ? "" : " and ") + time_of_day_text(s.start) + "-" +
                     time_of_day_text((s.start + s.length) % minutes_per_day);
        parts.push_back(level_text(brightness) + " " + times);
    }
    const bool full_sometimes = std::any_of(day.begin(), day.end(), [](const stretch& s) { return s.brightness == 100; });
    return "the outputs are " + listed(parts) + (full_sometimes ? ", at 100 % otherwise" : "");
}

} // namespace glowgrid
