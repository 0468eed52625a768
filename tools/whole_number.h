// Whole numbers in the tools' command-line arguments: decimal digits only, no sign, no
// spaces, so that a typo is refused with a clear line instead of read as 0.
#pragma once

// Reads the digits at `text` as a number up to `high` and moves `text` past them;
// false when there is no digit or the number is larger than `high`.
inline bool read_whole(const char*& text, long high, long& out) {
    if (*text < '0' || *text > '9') return false;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > high) return false;
    }
    out = value;
    return true;
}

// The whole of `text` as a number from `low` to `high`; false for anything else.
inline bool parse_whole(const char* text, long low, long high, long& out) {
    long value = 0;
    if (!read_whole(text, high, value) || *text != '\0' || value < low) return false;
    out = value;
    return true;
}
