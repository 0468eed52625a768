// Trust model: the record comes from an archive, which is outside input. Every string
// must end inside the payload, the count of strings must make a whole roster, and each
// string must keep its length and form; anything else is one problem and no words.
#include "archive/content_record.h"

#include <cstdarg>
#include <cstdio>

namespace show {
namespace {

constexpr std::size_t fixed_strings = 5; // the label and the four texts
constexpr std::size_t strings_per_person = 3;

// Records the problem in `out` and returns it.
[[gnu::format(printf, 2, 3)]] content_problem problem(content_problem& out, const char* format, ...) {
    out.found = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out.text, sizeof out.text, format, args);
    va_end(args);
    return out;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t length_of(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

} // namespace

content_problem read_content_record(std::span<const std::uint8_t> payload, content_words& words) {
    content_problem result{false, {}};
    if (payload.empty() || payload.back() != 0) return problem(result, "the content record does not end its last text");
    // The strings: each starts after the zero byte of the one before.
    std::size_t count = 0;
    for (const std::uint8_t byte : payload) count += byte == 0 ? 1 : 0;
    if (count < fixed_strings + strings_per_person || (count - fixed_strings) % strings_per_person != 0)
        return problem(result, "the content record holds %zu texts, not a label, four texts and whole people", count);
    const std::size_t people = (count - fixed_strings) / strings_per_person;
    if (people > most_people)
        return problem(result, "the content record holds %zu people; at most %zu are allowed", people, most_people);

    const char* next = reinterpret_cast<const char*>(payload.data());
    const auto take = [&next] {
        const char* s = next;
        next += length_of(s) + 1;
        return s;
    };
    words.label = take();
    const char* l = words.label;
    if (length_of(l) != 4 || !is_digit(l[0]) || !is_digit(l[1]) || l[2] != '.' || l[3] < 'A' || l[3] > 'Z')
        return problem(result, "the content record's label is not two digits, a dot and a capital letter");
    for (std::size_t t = 0; t < words.texts.size(); ++t) {
        words.texts[t] = take();
        const std::size_t n = length_of(words.texts[t]);
        if (n == 0 || n > longest_text)
            return problem(result, "the content record's text %zu has %zu characters; 1 to %zu are allowed", t + 1, n,
                           longest_text);
    }
    for (std::size_t i = 0; i < people; ++i) {
        person_words& p = words.people[i];
        p.full_name = take();
        p.display_name = take();
        p.nickname = take();
        const std::size_t full = length_of(p.full_name);
        if (full == 0 || full > longest_full_name)
            return problem(result, "person %zu of the content record has a full name of %zu characters", i + 1, full);
        const std::size_t display = length_of(p.display_name);
        if (display < shortest_display_name + 2 || display > longest_display_name + 2 || p.display_name[0] != ' ' ||
            p.display_name[display - 1] != ' ')
            return problem(result, "person %zu of the content record has a display name that is not 2 to %zu "
                                   "characters between two spaces", i + 1, longest_display_name);
        const std::size_t nick = length_of(p.nickname);
        bool letters = nick >= shortest_nickname && nick <= longest_nickname;
        for (std::size_t k = 0; letters && k < nick; ++k) letters = is_letter(p.nickname[k]);
        if (!letters)
            return problem(result, "person %zu of the content record has a nickname that is not 2 to 6 letters", i + 1);
    }
    words.people_count = people;
    return result;
}

} // namespace show
