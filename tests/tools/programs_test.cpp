// The tools as a person runs them: every command line answers --help and --version and
// refuses mistakes in one line with status 2; standard output that cannot be written is
// a failure with status 5; outputs never replace a device or a link; the bounds hold.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The programs are started from here and use it as their working directory, so paths such as
// data/images.pak in the command lines are relative to it.
const std::string run_dir = SHOW_RUN_DIR;

// Reads in binary, so archives and pictures compare byte for byte. A file that cannot be opened
// gives an empty string, not a failure.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// What a program wrote to standard error, without the sanitizer build's note on the
// show's coroutine switches, which is not the program's.
std::string program_lines(const std::string& said) {
    // A line is dropped only if it both starts with "==" and holds the warning text, so a
    // sanitizer's error report stays and fails the tests that expect no output. Each line kept
    // ends in a line break, even if the last one had none.
    std::string lines;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("==", 0) != 0 || line.find("WARNING: ASan") == std::string::npos) lines += line + "\n";
    return lines;
}

struct outcome {
    // Empty when there is no exit status. An empty value equals no number, so comparing it with
    // the expected status fails.
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Gives each test an empty folder and a way to run the built programs. Files named through path()
// land in that folder, while a relative name in a command line means the run directory.
class programs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::path(::testing::TempDir()) / ("programs-" + std::to_string(getpid()));
        // A run that was cut short may have left a folder under the same process id, so it is
        // cleared before use.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Runs a program of the run directory there, standard output captured or sent to `out_file`.
    outcome run(std::vector<std::string> argv, const std::string& out_file = "") const {
        // The caller gives the bare program name. The vector is a copy, so the caller's list,
        // which is used again in messages, keeps that name.
        argv[0] = run_dir + "/" + argv[0];
        test_support::spawn_options options;
        options.working_directory = run_dir;
        options.stderr_file = path("stderr.txt");
        outcome result;
        if (out_file.empty()) {
            const auto r = test_support::run(argv, options, 120s);
            result.status = r.status;
            result.out = r.out;
        } else {
            // Here standard output goes to the file, so result.out stays empty and tests can judge
            // only the status and standard error.
            options.stdout_file = out_file;
            auto child = test_support::spawn(argv, options);
            result.status = test_support::wait_for(child, 120s);
        }
        // Standard error is read after the program has ended, so the file holds all it wrote. Each
        // run uses the same file, so the text has to be taken out before the next one.
        result.err = program_lines(contents(path("stderr.txt")));
        return result;
    }

    fs::path folder_;
};

const char* const program_names[] = {"showrun", "panelstrip", "imagepak", "font_sheet", "text_frames", "content_sheet"};

TEST_F(programs, every_program_answers_help_and_version_and_refuses_an_unknown_option) {
    // The name is copied into a string so that it can be joined with literals below.
    for (const std::string name : program_names) {
        SCOPED_TRACE(name);
        const outcome help = run({name, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: " + name), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        const outcome version = run({name, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, name + " (glowgrid) 1.0\n");

        const outcome unknown = run({name, "--no-such-option"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        // A single line break means a single message, without the usage text after it.
        EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
        // rfind from position 0 finds the text only at the very start, so this asks whether the
        // message begins with the program's name.
        EXPECT_EQ(unknown.err.rfind(name + ": ", 0), 0u) << unknown.err;
    }
}

// Covers values out of range, values that are not numbers, missing arguments and surplus ones.
// Each has to be refused before any work is done.
TEST_F(programs, bad_values_are_refused_in_one_line_with_status_2) {
    struct case_ {
        std::vector<std::string> argv;
        // Only a part is compared, so a case pins down what it is about and leaves the rest of the
        // line free.
        std::string says; // part of the one line
    } const cases[] = {
        {{"showrun", "--seconds", "nan"}, "--seconds: needs a number from 0 to"},
        {{"showrun", "--seconds", "-1"}, "--seconds: needs a number from 0 to"},
        {{"showrun", "--seconds", "1e12"}, "--seconds: needs a number from 0 to"},
        {{"showrun", "--seconds"}, "--seconds"},
        {{"panelstrip", "--per-row", "0", "x.png", "1"}, "--per-row: needs a number from 1 to 1000"},
        {{"panelstrip", "x.png"}, "TICKS is required"},
        {{"panelstrip", "x.png", "5-1"}, "'5-1' is not a tick or a range of ticks"},
        {{"panelstrip", "x.png", "0-100000"}, "more than 10000 frames asked for; one picture holds at most 10000"},
        {{"panelstrip", "x.png", "1-100000"}, "more than 10000 frames asked for"},
        {{"text_frames", "x.png", "0"}, "FIRST: needs a number from 1 to 100000"},
        {{"text_frames", "x.png", "1.5"}, "FIRST"},
        {{"font_sheet"}, "FOLDER is required"},
        {{"imagepak"}, "A subcommand is required"},
        {{"imagepak", "extract", "data/images.pak", "Bogi"}, "OUTPUT is required"},
        {{"imagepak", "bake", "x"}, "subcommand"},
        {{"imagepak", "convert", "Bogi.gif"}, "OUT is required"},
        {{"imagepak", "convert", "Bogi.gif", "Bogi.txt"}, "OUT: 'Bogi.txt' does not end in .frames, .png or .gif"},
        {{"content_sheet"}, "OUT.png is required"},
        {{"content_sheet", "x.png", "a.toml", "b.toml"}, "not expected: b.toml"},
        // What was typed is echoed with its control characters and backslashes escaped.
        {{"imagepak", "list", "data/images.pak", "--x\ny"}, "not expected: --x\\x0Ay (see imagepak --help)"},
        {{"showrun", "--seconds", "1\\\t2"}, "'1\\x5C\\x092'"},
        {{"panelstrip", "x.png", "1\n2"}, "'1\\x0A2' is not a tick"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + (c.argv.size() > 1 ? c.argv[1] : ""));
        const outcome r = run(c.argv);
        EXPECT_EQ(r.status, 2);
        // This also guards the escaping: a typed line break echoed as it is would make two lines
        // of the message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The picture names are relative and so mean the run directory. A file there would show that a
    // refused command had already begun to write.
    EXPECT_FALSE(fs::exists(run_dir + "/x.png"));
}

TEST_F(programs, standard_output_that_cannot_be_written_is_a_failure_with_status_5) {
    // The cases cover long and short output, quiet runs, and the help and version texts.
    // panelstrip sends its picture to /dev/null, so what fails is the list of ticks it prints to
    // standard output.
    const std::vector<std::vector<std::string>> cases = {
        {"showrun", "--seconds", "1", "--fast"},
        {"showrun", "--seconds", "0.1", "--fast", "--quiet"},
        {"imagepak", "list", "data/images.pak"},
        {"imagepak", "check", "data/images.pak"},
        {"panelstrip", "/dev/null", "1-3"},
        {"showrun", "--help"},
        {"imagepak", "--version"},
    };
    for (const auto& argv : cases) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        // /dev/full is a Linux device that opens normally and fails each write with "No space left
        // on device". Short output may sit in a buffer until the program ends, so the failure has
        // to be noticed at the final flush as well.
        const outcome r = run(argv, "/dev/full");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, argv[0] + ": cannot write standard output: No space left on device\n");
    }
}

// A tick lasts 42 ms, so 1 s is 23.8 ticks and becomes 24, which are 1.008 s and print as 1.0 s.
TEST_F(programs, seconds_mean_the_nearest_whole_tick_and_long_runs_do_not_overflow) {
    const outcome one = run({"showrun", "--seconds", "1", "--fast", "--quiet"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.substr(0, one.out.find('\n')),
              "showrun: playing 24 ticks (1.0 s of show time) headless, as fast as possible");

    // 3,000,000 s is 71,428,571 ticks: the first line says so, then the run is stopped.
    test_support::spawn_options options;
    options.working_directory = run_dir;
    // The output is read through a pipe while the program runs, because this run is far too long
    // to wait for its end as run() does.
    options.capture_stdout = true;
    auto child = test_support::spawn({run_dir + "/showrun", "--seconds", "3000000", "--fast", "--quiet"}, options);
    // Read byte by byte up to the first line break. The end of the pipe stops the loop too, so a
    // program that dies early fails the comparison below instead of hanging the test.
    std::string first;
    char c = 0;
    while (read(child.stdout_fd, &c, 1) == 1 && c != '\n') first += c;
    close(child.stdout_fd);
    // The first line is all the test needs, so the program is killed and then waited for, which
    // keeps it from outliving the test.
    kill(child.pid, SIGKILL);
    test_support::wait_for(child, 30s);
    // 3,000,000 s are 3,000,000,000 ms, more than a signed 32-bit number can hold (2,147,483,647),
    // so a narrow count on the way to the ticks would show here as a wrong number.
    EXPECT_EQ(first, "showrun: playing 71428571 ticks (3000000.0 s of show time) headless, as fast as possible");
}

TEST_F(programs, outputs_follow_links_keep_devices_and_go_to_standard_output) {
    // A link to an archive: the file it names is replaced, the link stays.
    std::ofstream(path("real.pak")) << "old";
    // The target is relative and is resolved from the link's own folder, not from the run
    // directory where imagepak works.
    fs::create_symlink("real.pak", path("link.pak"));
    const outcome build = run({"imagepak", "build", SHOW_SOURCE_DIR "/data/portraits", path("link.pak")});
    EXPECT_EQ(build.status, 0) << build.err;
    // symlink_status looks at the link itself. Plain status would follow it and report a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link.pak"))));
    // Building from the portraits again has to give the run directory's archive byte for byte, so
    // the output may depend on nothing but the folder's content.
    EXPECT_EQ(contents(path("real.pak")), contents(run_dir + "/data/images.pak"));

    // A full device: one line, status 5, and the device is still a device.
    const outcome full = run({"imagepak", "build", SHOW_SOURCE_DIR "/data/portraits", "/dev/full"});
    EXPECT_EQ(full.status, 5);
    EXPECT_EQ(full.err, "imagepak: cannot write /dev/full: No space left on device\n");
    struct stat st{};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    // A program that writes a new file and renames it into place would have turned the device into
    // a regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // "-": the archive on standard output, the summary on standard error.
    const outcome piped = run({"imagepak", "build", SHOW_SOURCE_DIR "/data/portraits", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, contents(run_dir + "/data/images.pak"));
    EXPECT_NE(piped.err.find("imagepak: wrote -: 27 records"), std::string::npos) << piped.err;

    const outcome picture = run({"panelstrip", "-", "40"});
    EXPECT_EQ(picture.status, 0);
    // These eight bytes are the PNG signature. Nothing may be printed ahead of them, or the piped
    // picture could not be read.
    EXPECT_EQ(picture.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The list of ticks, otherwise on standard output, moves to standard error when the picture
    // goes there.
    EXPECT_EQ(picture.err, "40 \n");

    const outcome strip = run({"panelstrip", "/dev/full", "40"});
    EXPECT_EQ(strip.status, 5);
    // The message names the path given, unlike the one for standard output, although the status is
    // 5 for both.
    EXPECT_EQ(strip.err, "panelstrip: cannot write /dev/full: No space left on device\n");
}

TEST_F(programs, content_sheet_checks_its_file_and_writes_like_the_other_pictures) {
    const outcome missing = run({"content_sheet", path("sheet.png"), path("none.toml")});
    // A file that cannot be read is status 1, apart from 2 for a mistake in the command line and 5
    // for output that cannot be written.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, path("none.toml") + ": cannot be read\n");
    // The content is read before the picture is opened, so a failure leaves no empty sheet.
    EXPECT_FALSE(fs::exists(path("sheet.png")));

    // Without a second argument the program finds its content file by itself.
    const outcome piped = run({"content_sheet", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(piped.err.rfind("content_sheet: -: the label, ", 0), 0u) << piped.err;

    const outcome full = run({"content_sheet", "/dev/full"});
    EXPECT_EQ(full.status, 5);
    EXPECT_EQ(full.err, "content_sheet: cannot write /dev/full: No space left on device\n");
}

TEST_F(programs, content_sheet_draws_the_board_as_the_3d_view_shows_it_on_request) {
    const outcome plain = run({"content_sheet", path("plain.png")});
    const outcome board = run({"content_sheet", "--board", path("board.png")});
    // Both runs must succeed before the files are compared, since a missing file would read as
    // empty and differ from the other one anyway.
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(board.status, 0) << board.err;
    EXPECT_EQ(board.out, "content_sheet: " + path("board.png") + ": the label, 27 people, 4 texts\n");
    EXPECT_EQ(contents(path("board.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Only a difference is asked for: it shows that --board reaches the drawing, not what the
    // drawing looks like.
    EXPECT_NE(contents(path("board.png")), contents(path("plain.png")));
}

TEST_F(programs, an_installed_content_sheet_finds_the_fonts_and_the_example_show_of_its_installation) {
    // content_sheet in the private program folder with the data folder as the install lays
    // them out, run from a folder of its own: nothing of the source tree or the run
    // directory is used.
    const fs::path prefix = folder_ / "prefix";
    const fs::path data = prefix / INSTALL_DATA_DIR;
    const fs::path program = prefix / INSTALL_PROGRAM_DIR;
    fs::create_directories(program);
    fs::create_directories(data / "fonts");
    fs::create_directories(data / "example-show/portraits");
    // copy_file keeps the permissions, so the copy can still be run.
    fs::copy_file(run_dir + "/content_sheet", program / "content_sheet");
    for (const char* font : {"small_font.txt", "large_font.txt"})
        fs::copy_file(fs::path(SHOW_SOURCE_DIR "/show/text/fonts") / font, data / "fonts" / font);
    std::string show = contents(SHOW_SOURCE_DIR "/content/show.toml");
    const std::string folder_line = "folder = \"../data/portraits\"";
    // Checked first because replace throws when given a position that was not found.
    ASSERT_NE(show.find(folder_line), std::string::npos);
    // The portraits are copied into a folder beside show.toml, so the folder setting must lose its
    // way up into the source tree.
    show.replace(show.find(folder_line), folder_line.size(), "folder = \"portraits\"");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program reads it.
    std::ofstream(data / "example-show/show.toml") << show;
    for (const auto& portrait : fs::directory_iterator(SHOW_SOURCE_DIR "/data/portraits"))
        fs::copy_file(portrait.path(), data / "example-show/portraits" / portrait.path().filename());

    // Does not use run(), which would start the copy in the run directory, where it could find the
    // data it is meant to do without. The relative sheet.png lands in the test's folder.
    const auto sheet = [&] {
        test_support::spawn_options options;
        options.working_directory = folder_.string();
        options.stderr_file = path("stderr.txt");
        const auto r = test_support::run({(program / "content_sheet").string(), "sheet.png"}, options, 120s);
        return outcome{r.status, r.out, program_lines(contents(path("stderr.txt")))};
    };
    const outcome installed = sheet();
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out, "content_sheet: sheet.png: the label, 27 people, 4 texts\n");
    EXPECT_EQ(installed.err, "");
    EXPECT_TRUE(fs::is_regular_file(path("sheet.png")));

    // With the fonts gone the same installation must fail and name both places it searched: beside
    // the program and in the data folder. That the source tree still has fonts must not help it.
    fs::remove_all(data / "fonts");
    const outcome no_fonts = sheet();
    EXPECT_EQ(no_fonts.status, 1);
    EXPECT_EQ(no_fonts.err, "content_sheet: cannot find the fonts' text art (small_font.txt, large_font.txt) in " +
                                (program / "fonts").string() + " and " + (data / "fonts").string() + "\n");
}

TEST_F(programs, relevel_portraits_answers_help_and_rewrites_nothing_after_a_mistake) {
    // The interpreter's path is fixed when the tests are built, and without one the test is
    // skipped instead of failing.
    if (std::string(PYTHON3_PROGRAM).empty()) GTEST_SKIP() << "no python3";
    const std::string script = SHOW_SOURCE_DIR "/tools/content/relevel_portraits.py";
    // Puts the interpreter and the script ahead of the arguments. Standard error is taken
    // unfiltered, since the script is not one of the sanitized programs.
    const auto relevel = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {PYTHON3_PROGRAM, script});
        test_support::spawn_options options;
        options.stderr_file = path("stderr.txt");
        const auto r = test_support::run(args, options, 60s);
        return outcome{r.status, r.out, contents(path("stderr.txt"))};
    };
    const outcome help = relevel({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: relevel_portraits.py", 0), 0u) << help.out;

    const outcome bare = relevel({});
    // The script keeps to the programs' rule: status 2 and one line that points to --help.
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, "relevel_portraits.py: the following arguments are required: FILE.frames "
                        "(see relevel_portraits.py --help)\n");

    // A dim portrait, as portraits were before they were drawn for the board: a subject
    // of middle levels that would not glow.
    std::string portrait = "# a dim square\nhold 2\n";
    // Makes two frames parted by an empty line. Each is 24 x 24 with a 12 x 12 square in rows and
    // columns 6 to 17, at level 'k' in the first and 'p' in the second.
    for (const char level : {'k', 'p'}) {
        if (level != 'k') portrait += "\n";
        for (int row = 0; row < 24; ++row)
            portrait += (row < 6 || row > 17 ? std::string(24, '.')
                                             : std::string(6, '.') + std::string(12, level) + std::string(6, '.')) +
                        "\n";
    }
    std::ofstream(path("a.frames")) << portrait;
    std::ofstream(path("b.frames")) << "legend x 40\n" << portrait;
    // The good file comes first on purpose. It must stay as it was when the second is refused, so
    // the script has to check all files before it rewrites one.
    const outcome mistake = relevel({path("a.frames"), path("b.frames")});
    EXPECT_EQ(mistake.status, 1);
    EXPECT_EQ(mistake.err, "relevel_portraits.py: " + path("b.frames") + ": has a legend of its own\n");
    EXPECT_EQ(contents(path("a.frames")), portrait);

    const outcome done = relevel({path("a.frames")});
    EXPECT_EQ(done.status, 0) << done.err;
    const std::string releveled = contents(path("a.frames"));
    EXPECT_NE(releveled, portrait);
    // Only level characters change: comments, holds and the frames' layout stay.
    ASSERT_EQ(releveled.size(), portrait.size());
    for (std::size_t i = 0; i < portrait.size(); ++i) {
        if (portrait[i] == '\n' || portrait[i] == '#') {
            ASSERT_EQ(releveled[i], portrait[i]) << i;
        }
    }
    // A name with ".partial-" would be an unfinished output left behind, and neither the refused
    // run nor the successful one may leave any.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

TEST_F(programs, font_sheet_makes_its_folder_and_names_the_characters_it_cannot_draw) {
    // Neither new nor deeper exists yet, so the program has to create both levels.
    const std::string nested = path("new/deeper");
    const outcome sheets = run({"font_sheet", nested});
    EXPECT_EQ(sheets.status, 0) << sheets.err;
    for (const char* name : {"small_font_sheet.png", "large_font_sheet.png", "small_font_sample.png",
                             "large_font_sample.png"})
        EXPECT_TRUE(fs::is_regular_file(nested + "/" + name)) << name;

    // The text mixes letters both fonts have with a character they lack, one outside their range
    // and a byte that is not UTF-8. Each font reports its own line, naming characters by code
    // point and the stray byte by its value.
    const outcome zoom = run({"font_sheet", path("zoom"), "Aő|\xE2\x98\x83\xFF"});
    EXPECT_EQ(zoom.status, 1);
    EXPECT_EQ(zoom.err,
              "font_sheet: the small font has no glyph for '|' (U+007C), '\xE2\x98\x83' (U+2603), byte 0xFF (not UTF-8)\n"
              "font_sheet: the large font has no glyph for '|' (U+007C), '\xE2\x98\x83' (U+2603), byte 0xFF (not UTF-8)\n");
    // The zoom pictures are written although the status is 1: characters without a glyph are
    // reported, and the rest is still drawn.
    EXPECT_TRUE(fs::is_regular_file(path("zoom/small_font_zoom.png")));
    EXPECT_TRUE(fs::is_regular_file(path("zoom/large_font_zoom.png")));
}

} // namespace
