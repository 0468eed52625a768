// The .frames format, for animations written by hand in a text editor:
//
//   - A line starting with '#' is a comment, anywhere (also between the rows of a
//     frame). A '\r' at the end of a line is ignored.
//   - "legend C L" adds character C (one printable character other than a space) with
//     level L (0..63), or gives an existing one a new level, for the frames after it.
//     The default legend: '.' = 0, '1'..'9' = 1..9, 'a'..'z' = 10..35, 'A'..'Z' = 36..61,
//     '*' = 62, '@' = 63.
//   - "hold N" (N >= 1) on its own line makes the next frame last N ticks: the frame is
//     stored N times in a row. It applies to that frame only. An image holds at most
//     most_frames (10,000) frames, holds included.
//   - A frame is a block of exactly 24 lines of exactly 24 legend characters, row 0 at
//     the top; frames are separated by one or more blank lines (lines that are empty or
//     hold only spaces and tabs). Every frame is 24 x 24, the show's frame size.
//   - legend and hold go between frames, never inside one. A file holds at least one frame.
//
// Everything else is an error naming the file and the line.
#include "frames_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace imagepak {
namespace {

using legend_table = std::array<int, 256>; // level per character, -1 when not in the legend

constexpr legend_table default_legend() {
    legend_table legend{};
    legend.fill(-1);
    legend['.'] = 0;
    for (int i = 1; i <= 9; ++i) legend['0' + i] = i;
    for (int i = 0; i < 26; ++i) legend['a' + i] = 10 + i;
    for (int i = 0; i < 26; ++i) legend['A' + i] = 36 + i;
    legend['*'] = 62;
    legend['@'] = 63;
    return legend;
}

// The default legend's character for each level, the reverse of default_legend.
constexpr std::string_view level_characters = ".123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*@";
static_assert(level_characters.size() == max_level + 1);

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7E) return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !is_blank(line[j])) ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The decimal number in `word`, or -1 when it is not one (or larger than `most`).
long long number(std::string_view word, long long most) {
    if (word.empty() || word.size() > 12) return -1;
    long long value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= most ? value : -1;
}

class parser {
public:
    explicit parser(const std::string& file_name) : file_(file_name) {}

    void line(std::string_view text, std::size_t number) {
        line_ = number;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!text.empty() && text.front() == '#') return;
        if (text.find_first_not_of(" \t") == std::string_view::npos) {
            if (rows_ > 0) end_frame();
            return;
        }
        const std::vector<std::string_view> w = words(text);
        if (w[0] == "legend" || w[0] == "hold") {
            if (rows_ > 0)
                fail("'" + std::string(w[0]) + "' inside a frame (rows " + std::to_string(rows_) +
                     " so far); put it before the frame, after a blank line");
            if (w[0] == "legend")
                legend(w);
            else
                hold(w);
            return;
        }
        row(text);
    }

    animation finish() {
        if (rows_ > 0) end_frame();
        if (hold_ > 0) {
            line_ = hold_line_;
            fail("hold " + std::to_string(hold_) + " is not followed by a frame");
        }
        if (result_.levels.empty()) throw input_error(file_ + ": no frames (a frame is 24 lines of 24 characters)");
        return std::move(result_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw input_error(file_ + ":" + std::to_string(line_) + ": " + what);
    }

    void legend(const std::vector<std::string_view>& w) {
        const long long level = w.size() == 3 ? number(w[2], max_level) : -1;
        if (w.size() != 3 || w[1].size() != 1 || level < 0)
            fail("legend needs one character and a level 0..63, as in 'legend x 40'");
        const auto c = static_cast<unsigned char>(w[1][0]);
        if (c < 0x21 || c > 0x7E) fail("legend character " + shown(w[1][0]) + " is not printable ASCII");
        legend_[c] = static_cast<int>(level);
    }

    void hold(const std::vector<std::string_view>& w) {
        const long long ticks = w.size() == 2 ? number(w[1], std::numeric_limits<std::uint32_t>::max()) : -1;
        if (ticks < 1) fail("hold needs a number of ticks of at least 1, as in 'hold 12'");
        if (hold_ > 0) fail("a second hold before one frame (the first is on line " + std::to_string(hold_line_) + ")");
        hold_ = static_cast<std::uint32_t>(ticks);
        hold_line_ = line_;
    }

    void row(std::string_view text) {
        if (rows_ == 0) frame_line_ = line_;
        if (rows_ == frame_side)
            fail("frame of line " + std::to_string(frame_line_) +
                 " has more than 24 rows; frames are 24 x 24, separated by blank lines");
        if (text.size() != frame_side)
            fail("row has " + std::to_string(text.size()) + " characters; frames are 24 x 24");
        for (std::size_t x = 0; x < text.size(); ++x) {
            const int level = legend_[static_cast<unsigned char>(text[x])];
            if (level < 0) fail("column " + std::to_string(x + 1) + ": " + shown(text[x]) + " is not in the legend");
            frame_[rows_ * frame_side + x] = static_cast<std::uint8_t>(level);
        }
        ++rows_;
    }

    void end_frame() {
        if (rows_ != frame_side) {
            line_ = frame_line_;
            fail("frame has " + std::to_string(rows_) + " rows; frames are 24 x 24");
        }
        const std::uint64_t copies = hold_ > 0 ? hold_ : 1;
        // Checked before the copies are made: a hold may ask for billions.
        if (result_.frame_count() + copies > most_frames) {
            line_ = hold_ > 0 ? hold_line_ : frame_line_;
            fail(too_many_frames());
        }
        for (std::uint64_t i = 0; i < copies; ++i) result_.levels.insert(result_.levels.end(), frame_.begin(), frame_.end());
        rows_ = 0;
        hold_ = 0;
    }

    const std::string& file_;
    legend_table legend_ = default_legend();
    std::array<std::uint8_t, frame_pixels> frame_{}; // the frame being read
    std::uint32_t rows_ = 0;                         // rows of it read so far
    std::size_t frame_line_ = 0;                     // line of its first row
    std::uint32_t hold_ = 0;                         // pending hold, 0 when none
    std::size_t hold_line_ = 0;
    std::size_t line_ = 0;                           // line being read, from 1
    animation result_;
};

} // namespace

animation parse_frames(std::string_view text, const std::string& file_name) {
    parser p(file_name);
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        p.line(text.substr(0, end), number++);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return p.finish();
}

std::string format_frames(const animation& frames, std::string_view comment) {
    // The comment stays one line whatever it holds: a name from an archive or a command
    // line may hold a line break.
    std::string out = "# ";
    for (const char c : comment) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += "\n";
    const std::size_t count = frames.frame_count();
    for (std::size_t f = 0; f < count;) {
        const auto* const first = frames.levels.data() + f * frame_pixels;
        const std::size_t run = equal_run(frames, f, count);
        out += "\n";
        if (run > 1) out += "hold " + std::to_string(run) + "\n";
        for (std::uint32_t y = 0; y < frame_side; ++y) {
            for (std::uint32_t x = 0; x < frame_side; ++x)
                out += level_characters[std::min(first[y * frame_side + x], max_level)];
            out += '\n';
        }
        f += run;
    }
    return out;
}

} // namespace imagepak
