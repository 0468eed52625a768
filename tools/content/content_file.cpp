// Reading the content file. Everything a person can get wrong is caught here, before the
// build compiles a table or glowgrid plays it: each problem is one line naming the file,
// the line and the column (in characters, counting from 1) and what is wrong, and every
// problem is found in one reading, so a person mends them all at once. The checks, in
// the order they run: the file is UTF-8, it is TOML (either failing stops the reading),
// it has no keys we do not know, the label, the texts, then person after person.
#include "content_file.h"

#include "imagepak/frames_text.h"
#include "imagepak/picture_files.h"

#include "text/cp1250.h"
#include "text/utf8.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

namespace content {
namespace {

struct place {
    std::size_t line;
    std::size_t column;
};

// The file being read: its name as given and its lines as code points, for placing
// a character inside a string value.
struct source_file {
    std::string name;
    std::vector<std::u32string> lines;
};

std::string problem_line(const source_file& file, place at, const std::string& what) {
    return file.name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what;
}

// Thrown past the rest of a part of the file (a text, a person) once its problem is noted.
struct part_abandoned {};

[[noreturn]] void fail(const source_file& file, place at, const std::string& what) {
    throw content_error(problem_line(file, at, what));
}

place place_of(const toml::source_region& region) { return {region.begin.line, region.begin.column}; }

// Decodes UTF-8 into lines of code points (one line holding the line breaks, unless
// `split`); fails at the first byte that does not fit.
std::vector<std::u32string> decode_lines(const std::string& bytes, const std::string& name, bool split = true) {
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < bytes.size();) {
        const show::utf8_character c = show::decode_utf8(std::string_view(bytes).substr(i));
        if (c.length == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(c.code_point));
            throw content_error(name + ":" + std::to_string(lines.size()) + ":" + std::to_string(lines.back().size() + 1) +
                                ": the file is not valid UTF-8 here (byte " + byte + "); save it as UTF-8");
        }
        if (c.code_point == U'\n' && split)
            lines.emplace_back();
        else
            lines.back() += c.code_point;
        i += c.length;
    }
    return lines;
}

// The place of code point `index` of the string value whose literal starts at `start`
// (its opening quote): walks the literal as TOML reads it, escapes and line-ending
// backslashes included. Falls back to the opening quote if the walk loses its way.
place character_place(const source_file& file, place start, std::size_t index) {
    std::size_t l = start.line - 1;
    std::size_t c = start.column - 1;
    const auto at = [&]() -> char32_t {
        if (l >= file.lines.size()) return 0;
        return c < file.lines[l].size() ? file.lines[l][c] : U'\n';
    };
    const auto next = [&] {
        if (at() == U'\n') {
            ++l;
            c = 0;
        } else {
            ++c;
        }
    };
    const char32_t quote = at();
    if (quote != U'"' && quote != U'\'') return start;
    bool multi_line = false;
    next();
    if (at() == quote) {
        next();
        if (at() != quote) return start; // an empty string has no characters to place
        next();
        multi_line = true;
        if (at() == U'\n') next(); // a newline right after the opening quotes is not part of it
    }
    for (std::size_t produced = 0; l < file.lines.size();) {
        const place here{l + 1, c + 1};
        if (quote == U'"' && at() == U'\\') {
            next();
            if (multi_line && (at() == U' ' || at() == U'\t' || at() == U'\n')) {
                // A line-ending backslash: it and all the white space after it vanish.
                while (l < file.lines.size() && (at() == U' ' || at() == U'\t' || at() == U'\n')) next();
                continue;
            }
            const std::size_t digits = at() == U'u' ? 4 : at() == U'U' ? 8 : 0;
            next();
            for (std::size_t k = 0; k < digits; ++k) next();
        } else {
            next();
        }
        if (produced++ == index) return here;
    }
    return start;
}

// The capital of a small letter the fonts have, else the character itself.
char32_t capital(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    constexpr std::size_t smalls = show::accented_letters.size() / 2;
    for (std::size_t i = 0; i < smalls; ++i)
        if (show::accented_letters[i].unicode == c) return show::accented_letters[smalls + i].unicode;
    return c;
}

// What to write instead of a typographic character the font lacks, as a hint that
// follows the problem; empty when there is no plain equivalent the font has.
std::string instead(char32_t c, const std::set<char32_t>& font) {
    constexpr struct {
        char32_t typographic;
        std::u32string_view plain;
    } plain_forms[] = {
        {U'„', U"\""}, {U'”', U"\""}, {U'“', U"\""}, {U'‟', U"\""}, {U'«', U"\""}, {U'»', U"\""},
        {U'’', U"'"},   {U'‘', U"'"},   {U'‚', U"'"},   {U'–', U"-"},   {U'—', U"-"},   {U'‑', U"-"},
        {U'…', U"..."}, {U'\u00A0', U" "}, {U'\t', U" "},
    };
    for (const auto& form : plain_forms) {
        if (form.typographic != c) continue;
        std::string plain;
        for (char32_t p : form.plain) {
            if (font.count(p) == 0) return "";
            plain += static_cast<char>(p);
        }
        const char quote = plain == "'" ? '"' : '\'';
        return "; write " + (plain == " " ? std::string("a space") : quote + plain + quote) + " instead";
    }
    return "";
}

std::string characters(std::size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

std::u32string decode(std::string_view utf8) {
    // Values come from a file already checked as UTF-8, so this cannot fail.
    return decode_lines(std::string(utf8), "", false).front();
}

std::string shown(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    if (c == U'\n') return std::string("line break (") + code + ")";
    if (c == U'\t') return std::string("tab (") + code + ")";
    if (c < 0x20 || c == 0x7F) return code;
    return "'" + show::encode_utf8(c) + "' (" + code + ")";
}

class reader {
  public:
    reader(source_file file, const font_repertoire& fonts, std::filesystem::path folder)
        : file_(std::move(file)), fonts_(fonts), folder_(std::move(folder)) {}

    show_content read(const toml::table& root) {
        only_keys(root, {"label", "texts", "portraits", "person"}, "the file's keys are label, [texts], [portraits] and [[person]]");
        show_content out;
        part([&] { out.label = read_label(root); });
        part([&] { read_texts(root, out); });
        part([&] { read_portrait_folder(root); });
        part([&] { read_people(root, out); });
        if (!problems_.empty()) throw content_error(problems_);
        return out;
    }

  private:
    source_file file_;
    const font_repertoire& fonts_;
    std::filesystem::path folder_;          // the content file's folder: paths are relative to it
    std::filesystem::path portrait_folder_; // where <nickname>.frames and the others are looked for
    std::vector<std::string> problems_;     // every problem noted so far, in the file's order

    void note(place at, const std::string& what) { problems_.push_back(problem_line(file_, at, what)); }

    // Notes the problem and gives up the part of the file being read.
    [[noreturn]] void abandon(place at, const std::string& what) {
        note(at, what);
        throw part_abandoned{};
    }

    // Reads one part of the file; a problem in it leaves the other parts to be read.
    template <typename read_part> void part(read_part&& read) {
        try {
            read();
        } catch (const part_abandoned&) {
        }
    }

    void only_keys(const toml::table& table, std::initializer_list<std::string_view> known, const std::string& hint) {
        for (auto&& [key, value] : table)
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                note(place_of(key.source()), "unknown key '" + std::string(key.str()) + "'; " + hint);
    }

    // The string at `key`, or nothing when the key is absent; fails when it is not a string.
    std::optional<std::string> string_at(const toml::table& table, std::string_view key) {
        const toml::node* node = table.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_string()) abandon(place_of(node->source()), std::string(key) + " must be a text in quotes");
        return node->as_string()->get();
    }

    std::string required(const toml::table& table, std::string_view key, place owner, const std::string& whose) {
        const std::optional<std::string> value = string_at(table, key);
        if (!value) abandon(owner, whose + " has no " + std::string(key));
        return *value;
    }

    place value_place(const toml::table& table, std::string_view key) { return place_of(table.get(key)->source()); }

    // The text in Windows-1250, every character checked against the font that draws it.
    // `exact` is false for a text derived from the value, whose characters are then placed
    // at the value's start.
    std::string in_font(const toml::table& table, std::string_view key, const std::u32string& text, bool large,
                        bool exact = true) {
        const std::set<char32_t>& font = large ? fonts_.large : fonts_.small;
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char code = show::cp1250_byte(text[i]);
            if (code == 0 || font.count(text[i]) == 0) {
                note(exact ? character_place(file_, value_place(table, key), i) : value_place(table, key),
                     "the " + std::string(large ? "large" : "small") + " font has no " + shown(text[i]) +
                         (large ? " (display names are spelled in it)" : " (full names and texts are scrolled in it)") +
                         instead(text[i], font));
                continue;
            }
            out += static_cast<char>(code);
        }
        return out;
    }

    std::string read_label(const toml::table& root) {
        const std::string label = required(root, "label", {1, 1}, "the file");
        const std::u32string text = decode(label);
        const auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
        const auto capital_letter = [](char32_t c) { return c >= U'A' && c <= U'Z'; };
        if (text.size() != 4 || !digit(text[0]) || !digit(text[1]) || text[2] != U'.' || !capital_letter(text[3])) {
            // A class of one digit is written with a leading zero.
            const bool one_digit = text.size() == 3 && digit(text[0]) && text[1] == U'.' && capital_letter(text[2]);
            abandon(value_place(root, "label"),
                    "the label is two digits, a dot and a capital letter A to Z, like \"12.B\", not \"" + label + "\"" +
                        (one_digit ? "; write \"0" + label + "\"" : ""));
        }
        return label;
    }

    void read_texts(const toml::table& root, show_content& out) {
        const toml::node* node = root.get("texts");
        if (node == nullptr) abandon({1, 1}, "the file has no [texts]");
        const toml::table* texts = node->as_table();
        if (texts == nullptr) abandon(place_of(node->source()), "texts must be a table, [texts]");
        only_keys(*texts, {text_keys[0], text_keys[1], text_keys[2], text_keys[3]},
                  "the texts are heading, teachers, more_teachers and credits");
        for (std::size_t t = 0; t < text_keys.size(); ++t) part([&] { read_text(*texts, t, out); });
    }

    void read_text(const toml::table& texts, std::size_t t, show_content& out) {
        const std::string key = text_keys[t];
        const std::u32string text = decode(required(texts, key, place_of(texts.source()), "[texts]"));
        // The spaces at a text's ends scroll by as the pause before and after it.
        const bool blank_start = text.size() >= 2 && text[0] == U' ' && text[1] == U' ';
        const bool blank_end = text.size() >= 2 && text[text.size() - 1] == U' ' && text[text.size() - 2] == U' ';
        if (!blank_start && !blank_end)
            abandon(value_place(texts, key), "the text " + key + " needs a run of spaces at its start or its end "
                                             "(two or more): they are the pause before and after it");
        if (text.size() > longest_text)
            abandon(value_place(texts, key), "the text " + key + " has " + characters(text.size()) + "; at most " +
                                                 std::to_string(longest_text) + " are allowed");
        out.texts[t] = in_font(texts, key, text, false);
    }

    void read_portrait_folder(const toml::table& root) {
        portrait_folder_ = folder_ / "portraits";
        const toml::node* node = root.get("portraits");
        if (node == nullptr) return;
        const toml::table* table = node->as_table();
        if (table == nullptr) abandon(place_of(node->source()), "portraits must be a table, [portraits]");
        only_keys(*table, {"folder"}, "[portraits] has only folder");
        if (const std::optional<std::string> folder = string_at(*table, "folder")) portrait_folder_ = folder_ / *folder;
    }

    void read_people(const toml::table& root, show_content& out) {
        const toml::node* node = root.get("person");
        if (node == nullptr) abandon({1, 1}, "the file has no [[person]]: the roster needs 1 to 60 people");
        const toml::array* people = node->as_array();
        if (people == nullptr || !people->is_array_of_tables())
            abandon(place_of(node->source()), "each person is a table of its own, [[person]]");
        for (std::size_t i = 0; i < people->size(); ++i) {
            const toml::table& entry = *(*people)[i].as_table();
            const place at = place_of(entry.source());
            if (i == most_people) abandon(at, "a 61st person: the roster holds at most 60");
            part([&] { out.people.push_back(read_person(entry, at, i + 1, out.people)); });
        }
    }

    person read_person(const toml::table& entry, place at, std::size_t number, const std::vector<person>& before) {
        only_keys(entry, {"full_name", "display_name", "nickname", "portrait"},
                  "a person has full_name, display_name, nickname and portrait");
        const std::string whose = "person " + std::to_string(number);
        person p;
        const std::u32string full = decode(required(entry, "full_name", at, whose));
        if (full.find_first_not_of(U' ') == std::u32string::npos)
            abandon(value_place(entry, "full_name"), "the full name is empty");
        if (full.size() > longest_full_name)
            abandon(value_place(entry, "full_name"),
                 "the full name has " + characters(full.size()) + "; at most " + std::to_string(longest_full_name) +
                     " are allowed");
        p.full_name = in_font(entry, "full_name", full, false);

        // Without a display name, the presentation spells the full name's first two words
        // in capitals. The spaces round it give the presentation its dark first and last frames.
        std::u32string display;
        std::string display_key = "display_name";
        if (const std::optional<std::string> given = string_at(entry, "display_name")) {
            display = decode(*given);
        } else {
            display_key = "full_name";
            std::size_t words = 0;
            for (char32_t c : full) {
                if (c == U' ' && !display.empty() && display.back() != U' ' && ++words == 2) break;
                if (c != U' ' || (!display.empty() && display.back() != U' ')) display += capital(c);
            }
        }
        const std::size_t first = display.find_first_not_of(U' ');
        display = first == std::u32string::npos ? U"" : display.substr(first, display.find_last_not_of(U' ') - first + 1);
        if (display.size() < shortest_display_name || display.size() > longest_display_name)
            abandon(value_place(entry, display_key),
                 "the display name has " + characters(display.size()) + "; the name presentation spells " +
                     std::to_string(shortest_display_name) + " to " + std::to_string(longest_display_name));
        // Characters of a given name are placed exactly only when no spaces were trimmed off its start.
        p.display_name = " " + in_font(entry, display_key, display, true, display_key == "display_name" && first == 0) + " ";

        p.nickname = required(entry, "nickname", at, whose);
        const bool letters = std::all_of(p.nickname.begin(), p.nickname.end(),
                                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
        if (!letters || p.nickname.size() < 2 || p.nickname.size() > 6)
            abandon(value_place(entry, "nickname"),
                 "the nickname is 2 to 6 plain letters A to Z or a to z, not \"" + p.nickname + "\"");
        const auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(c | 0x20);
            return s;
        };
        for (std::size_t j = 0; j < before.size(); ++j)
            if (lower(before[j].nickname) == lower(p.nickname))
                abandon(value_place(entry, "nickname"),
                     "the nickname \"" + p.nickname + "\" is person " + std::to_string(j + 1) + "'s already");
        read_portrait(entry, p);
        return p;
    }

    void read_portrait(const toml::table& entry, person& p) {
        std::string key = "nickname";
        if (const std::optional<std::string> given = string_at(entry, "portrait")) {
            key = "portrait";
            p.portrait = (folder_ / *given).lexically_normal();
            if (!std::filesystem::is_regular_file(p.portrait))
                abandon(value_place(entry, key), "no portrait " + p.portrait.string());
        } else {
            const std::filesystem::path base = (portrait_folder_ / p.nickname).lexically_normal();
            for (const char* extension : {".frames", ".png", ".gif"}) {
                std::filesystem::path candidate = base;
                candidate += extension;
                if (std::filesystem::is_regular_file(candidate)) {
                    p.portrait = candidate;
                    break;
                }
            }
            if (p.portrait.empty())
                abandon(value_place(entry, key),
                     "no portrait for " + p.nickname + ": none of " + base.string() + ".frames, .png or .gif");
        }
        try {
            const std::string extension = p.portrait.extension().string();
            if (extension == ".png") {
                p.frames = imagepak::read_png_strip(p.portrait.string());
            } else if (extension == ".gif") {
                p.frames = imagepak::read_gif(p.portrait.string());
            } else if (extension == ".frames") {
                std::ifstream in(p.portrait, std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (!in && !in.eof()) throw imagepak::input_error(p.portrait.string() + ": cannot be read");
                p.frames = imagepak::parse_frames(text, p.portrait.string());
            } else {
                throw imagepak::input_error(p.portrait.string() + ": a portrait is a .frames, .png or .gif file");
            }
        } catch (const imagepak::input_error& e) {
            abandon(value_place(entry, key), "the portrait of " + p.nickname + " cannot be used: " + e.what());
        }
    }
};

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw content_error(path.string() + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

content_error::content_error(std::vector<std::string> lines)
    : std::runtime_error([&] {
          std::string joined;
          for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
          return joined;
      }()),
      problems(std::move(lines)) {}

font_repertoire read_fonts(const std::filesystem::path& small_art, const std::filesystem::path& large_art) {
    font_repertoire fonts;
    for (const auto& [path, set] : {std::pair{small_art, &fonts.small}, std::pair{large_art, &fonts.large}}) {
        for (const std::u32string& line : decode_lines(read_bytes(path), path.string())) {
            // A glyph's header line: the character in single quotes, a space, its width.
            if (line.size() >= 5 && line[0] == U'\'' && line[2] == U'\'' && line[3] == U' ') set->insert(line[1]);
        }
        if (set->empty()) throw content_error(path.string() + ": no glyphs found");
    }
    return fonts;
}

show_content read_content(const std::filesystem::path& file, const font_repertoire& fonts) {
    source_file source{file.string(), {}};
    const std::string bytes = read_bytes(file);
    source.lines = decode_lines(bytes, source.name);
    toml::table root;
    try {
        root = toml::parse(std::string_view(bytes), std::string_view(source.name));
    } catch (const toml::parse_error& e) {
        fail(source, place_of(e.source()), std::string(e.description()));
    }
    return reader(std::move(source), fonts, file.parent_path()).read(root);
}

} // namespace content
