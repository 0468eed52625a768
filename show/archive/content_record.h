// The show's words in an archive: a record of type record_content named "content" at
// the directory's root holds the label of the digit rain, the four long texts and the
// roster, so that an archive can carry a whole show of one's own. Its payload is a run
// of zero-terminated Windows-1250 strings, nothing between or after them:
//
//   label, heading, teachers, more_teachers, credits,
//   then per person: full_name, display_name (one space before and after), nickname
//
// The limits here are the content file's rules; the tool that writes the record and the
// library that reads it both keep them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace show {

inline constexpr std::uint8_t record_content = 3;
inline constexpr const char* content_record_name = "content";

// Limits of the roster, its names and the texts, in characters.
inline constexpr std::size_t most_people = 60;
inline constexpr std::size_t longest_full_name = 40;
inline constexpr std::size_t shortest_display_name = 2; // without the spaces round it
inline constexpr std::size_t longest_display_name = 30;
inline constexpr std::size_t longest_text = 2000;
inline constexpr std::size_t shortest_nickname = 2;
inline constexpr std::size_t longest_nickname = 6;

// The words of a sound record: pointers into its payload, which must outlive them.
struct person_words {
    const char* full_name;
    const char* display_name;
    const char* nickname;
};
struct content_words {
    const char* label;               // "12.B": two digits, a dot, a capital letter
    std::array<const char*, 4> texts; // heading, teachers, more_teachers, credits
    std::array<person_words, most_people> people;
    std::size_t people_count;         // 1 .. most_people
};

// What read_content_record found wrong, or nothing.
struct content_problem {
    bool found;
    char text[160];
};

// Checks a content record's payload against every rule above and, when it is sound,
// fills `words`. Allocates nothing; reads nothing outside the payload.
content_problem read_content_record(std::span<const std::uint8_t> payload, content_words& words);

} // namespace show
