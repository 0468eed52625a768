// The content record's reader: the words of a sound record, and one problem (no words)
// for each rule a hostile or damaged record breaks.
#include "archive/content_record.h"

#include <gtest/gtest.h>

#include <string>

namespace show {
namespace {

// A payload of zero-terminated strings.
std::string payload_of(std::initializer_list<std::string> strings) {
    std::string out;
    // The zero is added as a character, so std::string counts it in its size. An empty string
    // becomes a lone zero byte, which is how the cases below write an empty text.
    for (const std::string& s : strings) out += s + '\0';
    return out;
}

// The label and four texts that come before the people; together with their zero bytes they take 5
// + 12 + 3 x 6 = 35 bytes.
const std::initializer_list<std::string> fixed = {"07.C", "  heading  ", "  t  ", "  m  ", "  c  "};

std::string with_people(std::initializer_list<std::string> people) {
    std::string out = payload_of(fixed);
    return out + payload_of(people);
}

// `words` points into `payload` afterwards, so callers keep the payload in a variable for as long
// as they look at the words.
content_problem read(const std::string& payload, content_words& words) {
    return read_content_record({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()}, words);
}

TEST(content_record, a_sound_record_gives_its_words) {
    const std::string payload = with_people({"Kiss Anna", " KISS ANNA ", "Anna", "Nagy Bea", " BEA ", "Bea"});
    content_words words{};
    // Stops the test on a problem, since the checks below read through pointers that a failed read
    // does not fill.
    ASSERT_FALSE(read(payload, words).found);
    EXPECT_STREQ(words.label, "07.C");
    EXPECT_STREQ(words.texts[0], "  heading  ");
    EXPECT_STREQ(words.texts[3], "  c  ");
    ASSERT_EQ(words.people_count, 2u);
    EXPECT_STREQ(words.people[1].full_name, "Nagy Bea");
    EXPECT_STREQ(words.people[1].display_name, " BEA ");
    EXPECT_STREQ(words.people[1].nickname, "Bea");
    // The words point into the payload: nothing is copied or allocated.
    EXPECT_EQ(words.label, payload.data());
}

TEST(content_record, each_broken_rule_is_one_problem_and_no_words) {
    std::string sixty_one = payload_of(fixed);
    // Makes 5 + 61 x 3 = 188 texts, a count that divides evenly into people, so only the limit of
    // 60 is broken.
    for (int i = 0; i < 61; ++i) sixty_one += payload_of({"Kiss Anna", " ANNA ", "Anna"});
    // Each payload breaks one rule. Cutting at 30 bytes leaves one character of the last fixed
    // text, which starts at byte 29, and no zero after it. Texts are numbered from 1 after the
    // label, so "text 1" is texts[0]. 5 texts mean no people, and 7 leave a person without a
    // nickname.
    const struct {
        std::string payload;
        const char* problem;
    } cases[] = {
        {"", "does not end its last text"},
        {with_people({"Kiss Anna", " ANNA ", "Anna"}).substr(0, 30), "does not end its last text"},
        {payload_of(fixed), "holds 5 texts"},
        {with_people({"Kiss Anna", " ANNA "}), "holds 7 texts"},
        {sixty_one, "holds 61 people; at most 60"},
        {payload_of({"7.C", "  h  ", "  t  ", "  m  ", "  c  ", "Kiss Anna", " ANNA ", "Anna"}), "label is not"},
        {payload_of({"07.c", "  h  ", "  t  ", "  m  ", "  c  ", "Kiss Anna", " ANNA ", "Anna"}), "label is not"},
        {payload_of({"07.C", "", "  t  ", "  m  ", "  c  ", "Kiss Anna", " ANNA ", "Anna"}), "text 1 has 0 characters"},
        {payload_of({"07.C", "  h  ", "  t  ", std::string(2001, 'x'), "  c  ", "Kiss Anna", " ANNA ", "Anna"}),
         "text 3 has 2001 characters"},
        {with_people({std::string(41, 'x'), " ANNA ", "Anna"}), "full name of 41 characters"},
        {with_people({"Kiss Anna", "ANNA", "Anna"}), "display name that is not"},
        {with_people({"Kiss Anna", " A ", "Anna"}), "display name that is not"},
        {with_people({"Kiss Anna", " " + std::string(31, 'A') + " ", "Anna"}), "display name that is not"},
        {with_people({"Kiss Anna", " ANNA ", "A"}), "nickname that is not"},
        {with_people({"Kiss Anna", " ANNA ", "Annabel"}), "nickname that is not"},
        {with_people({"Kiss Anna", " ANNA ", "An\\na"}), "nickname that is not"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so no words from an earlier payload can hide in the count checked
        // below.
        content_words words{};
        const content_problem problem = read(c.payload, words);
        EXPECT_TRUE(problem.found) << c.problem;
        // Looks for a fragment, which leaves the rest of the message free to change.
        EXPECT_NE(std::string(problem.text).find(c.problem), std::string::npos) << problem.text;
        EXPECT_EQ(words.people_count, 0u) << c.problem;
    }
}

} // namespace
} // namespace show
