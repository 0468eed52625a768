// content_compile: the build step that turns the content file into what the show
// compiles and reads: the C++ source of its tables (roster, long texts, label) and the
// image archive of the roster's portraits, each named by the person's nickname.
//
//   content_compile CONTENT SMALL_FONT_ART LARGE_FONT_ART TABLES.cpp ARCHIVE.pak DEPFILE
//
// Nothing is written unless the whole content is sound: a problem is one line on
// standard error ("FILE:LINE:COLUMN: what is wrong") and exit status 1, and the outputs
// of the previous build stay as they were. DEPFILE lists every file read, for make.
#include "content_file.h"
#include "show_archive.h"

#include "host_io/command_line.h"
#include "imagepak/output_file.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A C++ string literal of the bytes: printable ASCII as it is, every other byte as a
// three-digit octal escape (which, unlike \x, cannot swallow the character after it).
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            out += ch;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", b);
            out += escape;
        }
    }
    return out + "\"";
}

std::string tables_source(const content::show_content& c, const std::string& origin) {
    std::string s = "// Written by content_compile from " + origin +
                    "; edit that file, not this one.\n"
                    "// Texts are Windows-1250 bytes, as the fonts are indexed.\n"
                    "#include \"effects/digit_rain.h\"\n"
                    "#include \"effects/roster.h\"\n"
                    "#include \"programme/show_words.h\"\n"
                    "#include \"programme/text_table.h\"\n\n"
                    "#include <array>\n\n"
                    "namespace show {\n"
                    "namespace {\n\n"
                    "constinit const std::array<roster_entry, " +
                    std::to_string(c.people.size()) + "> people{{\n";
    for (const content::person& p : c.people)
        s += "    {" + literal(p.full_name) + ", " + literal(p.display_name) + ", " + literal(p.nickname) + "},\n";
    s += "}};\n\n"
         "} // namespace\n\n"
         "constinit const std::span<const roster_entry> builtin_roster{people};\n"
         "constinit std::span<const roster_entry> roster{people};\n\n"
         "constinit const char builtin_label[5] = " +
         literal(c.label) + ";\n"
         "constinit const char* label_text = builtin_label;\n\n";
    const char* names[] = {"class_heading", "teachers_text", "more_teachers_text", "credits_text"};
    for (std::size_t t = 0; t < c.texts.size(); ++t)
        s += "constinit const char " + std::string(names[t]) + "[] = " + literal(c.texts[t]) + ";\n";
    s += "\n} // namespace show\n";
    return s;
}

// make's rule: the outputs depend on the content file, the fonts and every portrait.
std::string depfile(const std::string& target, const std::vector<std::string>& inputs) {
    const auto escaped = [](const std::string& path) {
        std::string out;
        for (char ch : path) {
            if (ch == ' ' || ch == '#') out += '\\';
            if (ch == '$') out += '$';
            out += ch;
        }
        return out;
    };
    std::string rule = escaped(target) + ":";
    for (const std::string& input : inputs) rule += " \\\n  " + escaped(input);
    return rule + "\n";
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

int main(int argc, char** argv) {
    std::string content_path, small_font, large_font, tables, archive, deps;
    CLI::App app{"Turns the content file into the C++ source of the show's tables and the archive of the "
                 "roster's portraits, for the build. Nothing is written unless the whole content is sound; a "
                 "problem is one line (FILE:LINE:COLUMN: what is wrong) and status 1.",
                 "content_compile"};
    app.add_option("CONTENT", content_path, "The content file, e.g. content/show.toml")->required();
    app.add_option("SMALL_FONT_ART", small_font, "The small font's glyph art")->required();
    app.add_option("LARGE_FONT_ART", large_font, "The large font's glyph art")->required();
    app.add_option("TABLES.cpp", tables, "The tables' C++ source to write")->required();
    app.add_option("ARCHIVE.pak", archive, "The portraits' image archive to write")->required();
    app.add_option("DEPFILE", deps, "The list of every file read, for make")->required();
    if (const auto status = glowgrid::parse_command_line(app, argc, argv)) return *status;

    try {
        const content::font_repertoire fonts = content::read_fonts(small_font, large_font);
        const content::show_content c = content::read_content(content_path, fonts);
        // The built-in show's words are compiled in; its archive holds only the portraits.
        const std::vector<std::uint8_t> pak = content::show_archive(c, content::with_words::no, archive);
        std::vector<std::string> inputs = {content_path, small_font, large_font};
        for (const content::person& p : c.people) inputs.push_back(std::filesystem::absolute(p.portrait).string());
        imagepak::write_file(tables, bytes_of(tables_source(c, std::filesystem::path(content_path).filename().string())));
        imagepak::write_file(archive, pak);
        imagepak::write_file(deps, bytes_of(depfile(tables, inputs)));
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
