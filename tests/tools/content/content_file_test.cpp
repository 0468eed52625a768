// The content file's reader: what a sound file gives, and the one line each mistake
// gets. Every case is a small content file built from four parts (label, texts,
// portrait folder, people), one of them replaced by the case.
#include "content_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace content {
namespace {

// A 24 x 24 frame of the default legend, one bright LED in its middle, `columns` wide.
std::string frame_text(std::size_t columns) {
    // Row 12 is all '@' and the other 23 rows are all '.', each `columns` characters long. The
    // height is right for any `columns`, so 23 breaks the width alone.
    std::string text;
    for (int r = 0; r < 24; ++r) text += std::string(columns, r == 12 ? '@' : '.') + "\n";
    return text;
}

// Gives each test a folder of its own holding three portraits, plus the two fonts already read. A
// case becomes show.toml in that folder, so the relative portrait paths in the cases resolve under
// it.
class content_file_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests of one process share the name, which works because TearDown removes the folder
        // between them.
        dir_ = std::filesystem::temp_directory_path() / ("content-file-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "portraits");
        write("portraits/Anna.frames", frame_text(24));
        write("portraits/Bea.frames", frame_text(24));
        write("portraits/Narrow.frames", frame_text(23));
        fonts_ = read_fonts(SHOW_SOURCE_DIR "/show/text/fonts/small_font.txt",
                            SHOW_SOURCE_DIR "/show/text/fonts/large_font.txt");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The stream is a temporary, closed and flushed at the end of the statement, before anything
    // reads the file. Opening truncates, so a second write to a name replaces the first; binary
    // mode keeps bytes as given, including the invalid UTF-8 of one case.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

    // Overwrites the same show.toml on each call, so a table of cases can run in one test without
    // one case leaking into the next. Mistakes in the content come out as a content_error.
    show_content read(const std::string& text) {
        write("show.toml", text);
        return read_content(dir_ / "show.toml", fonts_);
    }

    // The error line for the content, with the folder written as DIR.
    std::string error_of(const std::string& text) {
        // Only content_error is turned into text; another exception leaves the function and fails
        // the test.
        try {
            read(text);
        } catch (const content_error& e) {
            std::string line = e.what();
            // Replaces every occurrence, because a message can name the folder twice, as for a
            // missing portrait: once for the file and once for the places searched. The search
            // restarts from the beginning each time and ends because "DIR" does not itself contain
            // the folder's path.
            for (std::size_t at; (at = line.find(dir_.string())) != std::string::npos;)
                line.replace(at, dir_.string().size(), "DIR");
            return line;
        }
        // Matches none of the expected messages, so a file accepted by mistake shows up as a plain
        // mismatch.
        return "no error";
    }

    std::filesystem::path dir_;
    font_repertoire fonts_;
};

// The default parts; lines 1, 2 to 6, 7 to 8 and 9 on.
struct parts {
    // The opening quote is at column 9, which is why a wrong label is reported at 1:9.
    std::string label = "label = \"07.C\"\n";
    std::string texts = "[texts]\n"
                        "heading = \"  Hello  \"\n"
                        "teachers = \"  Teachers  \"\n"
                        "more_teachers = \"  More teachers  \"\n"
                        "credits = \"  Thanks  \"\n";
    std::string folder = "[portraits]\n"
                         "folder = \"portraits\"\n";
    std::string people = "[[person]]\n"
                         "full_name = \"Kiss Anna\"\n"
                         "nickname = \"Anna\"\n";
    // The expected error text of a case; it stays out of file().
    std::string message;

    // The label has to come first: in TOML a key after a table header belongs to that table, so
    // after [texts] it would no longer be a top-level key.
    std::string file() const { return label + texts + folder + people; }
};

TEST_F(content_file_test, a_sound_file_gives_the_tables_in_windows_1250) {
    parts p;
    // The last two texts use TOML's line-ending backslash, which drops the line break and the
    // spaces that start the next line: "Thanks \" followed by "    to all" reads as "Thanks to
    // all".
    p.texts = "[texts]\n"
              "heading = \"  Szép nap  \"\n"
              "teachers = \"  Teachers  \"\n"
              "more_teachers = \"\"\"  More \\\n"
              "teachers  \"\"\"\n"
              "credits = \"\"\"  Thanks \\\n"
              "    to all  \"\"\"\n";
    // This person sets both optional keys. The nickname has a portrait of its own in the folder,
    // yet the portrait key names another person's file, which two people may share.
    p.people += "[[person]]\n"
                "full_name = \"Ördög Éva Mária\"\n"
                "display_name = \"  ÉVI  \"\n"
                "nickname = \"Bea\"\n"
                "portrait = \"portraits/Anna.frames\"\n";
    const show_content c = read(p.file());
    EXPECT_EQ(c.label, "07.C");
    // The content is UTF-8, where é is two bytes; the result holds the single byte 0xE9. The two
    // spaces at each end stay, unlike those around a display name.
    EXPECT_EQ(c.texts[0], "  Sz\xE9p nap  ");
    EXPECT_EQ(c.texts[3], "  Thanks to all  ");
    ASSERT_EQ(c.people.size(), 2u);
    // Without a display name the presentation spells the first two words in capitals.
    EXPECT_EQ(c.people[0].display_name, " KISS ANNA ");
    // Found without a portrait key: the folder of [portraits] plus the nickname gives
    // portraits/Anna.frames.
    EXPECT_EQ(c.people[0].portrait, dir_ / "portraits/Anna.frames");
    EXPECT_EQ(c.people[1].full_name, "\xD6rd\xF6g \xC9va M\xE1ria");
    // Two spaces at each end were written and one is left, the same padding as in the name made
    // from the full name.
    EXPECT_EQ(c.people[1].display_name, " \xC9VI ");
    EXPECT_EQ(c.people[1].nickname, "Bea");
    EXPECT_EQ(c.people[1].frames.frame_count(), 1u);
}

TEST_F(content_file_test, each_mistake_is_one_line_naming_the_place_and_the_rule) {
    std::string sixty_one;
    for (int i = 0; i < 61; ++i)
        sixty_one += "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"A" + std::string(1, static_cast<char>('a' + i % 26)) +
                     std::string(1, static_cast<char>('a' + i / 26)) + "\"\nportrait = \"portraits/Anna.frames\"\n";
    const parts cases[] = {
        {.label = "label = \"1.B\"\n",
         .message = "DIR/show.toml:1:9: the label is two digits, a dot and a capital letter A to Z, like \"12.B\", not \"1.B\"; write \"01.B\""},
        {.label = "label = \"12.b\"\n",
         .message = "DIR/show.toml:1:9: the label is two digits, a dot and a capital letter A to Z, like \"12.B\", not \"12.b\""},
        {.label = "label = 12\n", .message = "DIR/show.toml:1:9: label must be a text in quotes"},
        {.label = "", .message = "DIR/show.toml:1:1: the file has no label"},
        {.label = "label = \"12\xC3(B\"\n", .message = "DIR/show.toml:1:12: the file is not valid UTF-8 here (byte 0xC3); save it as UTF-8"},
        {.label = "label = \"12.B\n",
         .message = "DIR/show.toml:1:14: Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited"},
        {.label = "lable = \"12.B\"\n",
         .message = "DIR/show.toml:1:1: unknown key 'lable'; the file's keys are label, [texts], [portraits] and [[person]]\n"
                    "DIR/show.toml:1:1: the file has no label"},
        {.texts = "[texts]\nheading = \"Hello\"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\ncredits = \"  C  \"\n",
         .message = "DIR/show.toml:3:11: the text heading needs a run of spaces at its start or its end (two or more): "
                    "they are the pause before and after it"},
        {.texts = "[texts]\nheading = \"  Hello \xE2\x82\xAC  \"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\ncredits = \"  C  \"\n",
         .message = "DIR/show.toml:3:20: the small font has no '\xE2\x82\xAC' (U+20AC) (full names and texts are scrolled in it)"},
        // Printable ASCII that neither font draws.
        {.texts = "[texts]\nheading = '  a\\b|c  '\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\ncredits = \"  C  \"\n",
         .message = "DIR/show.toml:3:15: the small font has no '\\' (U+005C) (full names and texts are scrolled in it)\n"
                    "DIR/show.toml:3:17: the small font has no '|' (U+007C) (full names and texts are scrolled in it)"},
        {.texts = "[texts]\nheading = \"  H  \"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\n"
                  "credits = \"\"\"  Thanks \\\n    to Zo\xC3\xAB  \"\"\"\n",
         .message = "DIR/show.toml:7:10: the small font has no '\xC3\xAB' (U+00EB) (full names and texts are scrolled in it)"},
        {.texts = "[texts]\nheading = \"  H  \"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\n"
                  "credits = \"\"\"  Thanks\n  to all  \"\"\"\n",
         .message = "DIR/show.toml:6:22: the small font has no line break (U+000A) (full names and texts are scrolled in it)"},
        {.texts = "[texts]\nheading = \"  H  \"\nteachers = \"  T\\u00e4  \"\nmore_teachers = \"  M  \"\ncredits = \"  C  \"\n",
         .message = "DIR/show.toml:4:16: the small font has no '\xC3\xA4' (U+00E4) (full names and texts are scrolled in it)"},
        {.texts = "[texts]\nheading = \"  H  \"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\n",
         .message = "DIR/show.toml:2:1: [texts] has no credits"},
        {.texts = "[texts]\nheading = \"  H  \"\nteachers = \"  T  \"\nmore_teachers = \"  M  \"\ncredits = \"  C  \"\nthanks = \"  \"\n",
         .message = "DIR/show.toml:7:1: unknown key 'thanks'; the texts are heading, teachers, more_teachers and credits"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna Mária Borbála Cecília Dorottya Eszter\"\nnickname = \"Anna\"\n",
         .message = "DIR/show.toml:10:13: the full name has 47 characters; at most 40 are allowed"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\ndisplay_name = \" A \"\nnickname = \"Anna\"\n",
         .message = "DIR/show.toml:11:16: the display name has 1 character; the name presentation spells 2 to 30"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\ndisplay_name = \"KISS \xC5\x81UCJA\"\nnickname = \"Anna\"\n",
         .message = "DIR/show.toml:11:22: the large font has no '\xC5\x81' (U+0141) (display names are spelled in it)"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\n",
         .message = "DIR/show.toml:9:1: person 1 has no nickname"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"A\"\n",
         .message = "DIR/show.toml:11:12: the nickname is 2 to 6 plain letters A to Z or a to z, not \"A\""},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"\xC3\x81gi\"\n",
         .message = "DIR/show.toml:11:12: the nickname is 2 to 6 plain letters A to Z or a to z, not \"\xC3\x81gi\""},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"Annabel\"\n",
         .message = "DIR/show.toml:11:12: the nickname is 2 to 6 plain letters A to Z or a to z, not \"Annabel\""},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"Anna\"\n"
                   "[[person]]\nfull_name = \"Nagy Anna\"\nnickname = \"anna\"\n",
         .message = "DIR/show.toml:14:12: the nickname \"anna\" is person 1's already"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"Cili\"\n",
         .message = "DIR/show.toml:11:12: no portrait for Cili: none of DIR/portraits/Cili.frames, .png or .gif"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnickname = \"Anna\"\nportrait = \"portraits/Narrow.frames\"\n",
         .message = "DIR/show.toml:12:12: the portrait of Anna cannot be used: DIR/portraits/Narrow.frames:1: "
                    "row has 23 characters; frames are 24 x 24"},
        {.people = "[[person]]\nfull_name = \"Kiss Anna\"\nnick = \"Anna\"\n",
         .message = "DIR/show.toml:11:1: unknown key 'nick'; a person has full_name, display_name, nickname and portrait\n"
                    "DIR/show.toml:9:1: person 1 has no nickname"},
        {.people = "", .message = "DIR/show.toml:1:1: the file has no [[person]]: the roster needs 1 to 60 people"},
        {.people = sixty_one, .message = "DIR/show.toml:249:1: a 61st person: the roster holds at most 60"},
    };
    // The trace prints the whole content file when a case fails, so the line and column in the
    // message can be checked against it.
    for (const parts& c : cases) {
        SCOPED_TRACE(c.file());
        EXPECT_EQ(error_of(c.file()), c.message);
    }
}

// One reading finds every mistake: each character a font lacks (with the plain character
// to write for a typographic one), each person's broken rule and missing portrait, in the
// order of the file; the people without a mistake are still read.
TEST_F(content_file_test, every_mistake_of_a_file_is_found_in_one_reading) {
    parts p;
    // The heading's columns count characters, not bytes: the opening quotation mark is column 14
    // and the closing one 21, although the first takes three bytes. The padding counts towards a
    // text's length, so more_teachers has 2 + 2001 + 2 = 2005 characters.
    p.texts = "[texts]\n"
              "heading = \"  \u201eQuoted\u201d \u2013 it\u2019s\u2026  \"\n"
              "teachers = \"  Teachers  \"\n"
              "more_teachers = \"  " + std::string(2001, 'x') + "  \"\n"
              "credits = \"  Thanks  \"\n";
    // The last person has a portrait and adds no line to the errors.
    p.people += "[[person]]\nfull_name = \"Kiss Nobody\"\nnickname = \"Nobody\"\n"
                "[[person]]\nfull_name = \"Kiss Bea\"\nnickname = \"Bea\"\n";
    // No [portraits] folder: they are looked up in portraits/ beside the file.
    p.folder = "";
    const std::string heading = "DIR/show.toml:3:";
    EXPECT_EQ(error_of(p.file()),
              heading + "14: the small font has no '\xE2\x80\x9E' (U+201E) (full names and texts are scrolled in it); write '\"' instead\n" +
              heading + "21: the small font has no '\xE2\x80\x9D' (U+201D) (full names and texts are scrolled in it); write '\"' instead\n" +
              heading + "23: the small font has no '\xE2\x80\x93' (U+2013) (full names and texts are scrolled in it); write '-' instead\n" +
              heading + "27: the small font has no '\xE2\x80\x99' (U+2019) (full names and texts are scrolled in it); write \"'\" instead\n" +
              heading + "29: the small font has no '\xE2\x80\xA6' (U+2026) (full names and texts are scrolled in it); write '...' instead\n"
              "DIR/show.toml:5:17: the text more_teachers has 2005 characters; at most 2000 are allowed\n"
              "DIR/show.toml:12:12: no portrait for Nobody: none of DIR/portraits/Nobody.frames, .png or .gif");
}

// A file that cannot be opened gives an empty string, so a search for expected text in a missing
// output fails instead of stopping the test.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build step writes the tables, the archive and the dependency list only when the
// whole file is sound; after a mistake the previous build's outputs stay as they were.
TEST_F(content_file_test, the_build_step_writes_nothing_after_a_mistake) {
    const std::filesystem::path tables = dir_ / "tables.cpp", archive = dir_ / "images.pak", deps = dir_ / "content.d";
    // Runs the real program through the shell with the content, the two fonts and then the three
    // outputs. Each run replaces the errors file, so it holds the messages of the latest run only.
    const auto compile = [&] {
        const std::string command = std::string(CONTENT_COMPILE) + " " + (dir_ / "show.toml").string() +
                                    " " SHOW_SOURCE_DIR "/show/text/fonts/small_font.txt " SHOW_SOURCE_DIR
                                    "/show/text/fonts/large_font.txt " + tables.string() + " " + archive.string() +
                                    " " + deps.string() + " 2>" + (dir_ / "errors").string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A run that did not exit normally
        // gives -1, which cannot pass for the 0 or 1 expected below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The sound build has to come first and succeed, since its outputs are what the failed build
    // is compared with.
    write("show.toml", parts{}.file());
    ASSERT_EQ(compile(), 0) << file_text(dir_ / "errors");
    EXPECT_NE(file_text(tables).find("{\"Kiss Anna\", \" KISS ANNA \", \"Anna\"}"), std::string::npos);
    EXPECT_NE(file_text(deps).find("portraits/Anna.frames"), std::string::npos);
    // Taken before the second run, which is given the same output paths.
    const std::string tables_before = file_text(tables), archive_before = file_text(archive);

    parts broken;
    broken.label = "label = \"12.BB\"\n";
    write("show.toml", broken.file());
    EXPECT_EQ(compile(), 1);
    // The program prints the path it was given, so the real folder is expected here, not DIR.
    // Comparing the whole file also shows that nothing else went to standard error.
    EXPECT_EQ(file_text(dir_ / "errors"), (dir_ / "show.toml").string() +
                                              ":1:9: the label is two digits, a dot and a capital letter A to Z, "
                                              "like \"12.B\", not \"12.BB\"\n");
    EXPECT_EQ(file_text(tables), tables_before);
    EXPECT_EQ(file_text(archive), archive_before);
    // The dot at the end of "tables.cpp." lets the finished tables.cpp pass and catches names that
    // carry on after it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("tables.cpp."), std::string::npos) << "a temporary file is left";
}

// The build step's command line: six paths, anything else refused in one line.
TEST_F(content_file_test, the_build_step_refuses_a_wrong_command_line_in_one_line) {
    // The arguments are joined straight onto the program's path, so each string starts with a
    // space. Standard output and standard error go to separate files because help is expected on
    // the first and refusals on the second.
    const auto status_of = [&](const std::string& arguments) {
        const int status = std::system((std::string(CONTENT_COMPILE) + arguments + " >" + (dir_ / "out").string() +
                                        " 2>" + (dir_ / "errors").string()).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Three arguments fill the content and font places, so the first one missing is the fourth,
    // TABLES.cpp. A wrong command line exits with 2, where a mistake in the content exits with 1.
    EXPECT_EQ(status_of(" a b c"), 2);
    EXPECT_EQ(file_text(dir_ / "errors"), "content_compile: TABLES.cpp is required (see content_compile --help)\n");
    // Six arguments are taken and the seventh, g, is left over.
    EXPECT_EQ(status_of(" a b c d e f g"), 2);
    EXPECT_EQ(file_text(dir_ / "errors"),
              "content_compile: The following argument was not expected: g (see content_compile --help)\n");
    EXPECT_EQ(status_of(" --help"), 0);
    EXPECT_NE(file_text(dir_ / "out").find("Usage: content_compile"), std::string::npos);
}

} // namespace
} // namespace content
