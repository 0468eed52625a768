// A show of one's own from a content file given at run time (--show): it plays frame for
// frame as the same content compiled into the library does, --from starts it part way,
// --check lists every mistake, SIGHUP switches shows, and a damaged or hostile archive
// handed to the library is one line and the built-in show.
#include "run_folder.h"
#include "support/child_process.h"
#include "support/poll.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::run_folder;

// The small show of the programme tests: five people, its own label, texts and portraits.
const std::string small_content = SHOW_SOURCE_DIR "/tests/programme/content/show.toml";

struct outcome {
    std::optional<int> status;
    std::string said; // standard error
};

outcome glowgrid(const run_folder& folder, std::vector<std::string> args,
                 test_support::environment_changes environment = {}) {
    args.insert(args.begin(), folder.file("glowgrid"));
    test_support::spawn_options options;
    options.working_directory = folder.path();
    options.environment = environment;
    options.environment["DISPLAY"] = std::nullopt;
    options.stderr_file = folder.file("stderr.txt");
    options.stdout_file = folder.file("stdout.txt");
    test_support::child c = test_support::spawn(args, options);
    const auto status = test_support::wait_for(c, 300s);
    return {status, read_file(folder.file("stderr.txt")) + read_file(folder.file("stdout.txt"))};
}

// A copy of the small show in a folder of the test's own, to edit.
fs::path copy_of_small_show(const run_folder& folder) {
    const fs::path copy = folder.path() / "myshow";
    fs::copy(fs::path(small_content).parent_path(), copy, fs::copy_options::recursive);
    return copy / "show.toml";
}

void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file.string());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

TEST(glowgrid_own_show, plays_frame_for_frame_as_the_same_content_compiled_in) {
    run_folder own(SHOWCORE_PATH);
    const outcome played = glowgrid(own, {"--show", small_content, "--dump", own.file("own.raw")});
    ASSERT_EQ(played.status, 0) << played.said;
    // The whole opening of the small show by default, not the built-in show's.
    const std::string frames = read_file(own.file("own.raw"));

    run_folder built(SMALL_SHOWCORE_PATH);
    fs::copy_file(fs::path(SMALL_SHOWCORE_PATH).parent_path() / "data" / "images.pak", built.path() / "data/images.pak",
                  fs::copy_options::overwrite_existing);
    // Its opening_length plays the built-in roster, so the length is given here.
    const outcome compiled = glowgrid(built, {"--dump", built.file("built.raw"), "--seconds", "60"});
    ASSERT_EQ(compiled.status, 0) << compiled.said;
    ASSERT_GT(frames.size(), 576u * 1000);
    ASSERT_GT(read_file(built.file("built.raw")).size(), frames.size());
    const std::string expected = read_file(built.file("built.raw")).substr(0, frames.size());
    EXPECT_TRUE(frames == expected);

    // --from starts at a person's name, the same frames as the whole opening's from there on.
    const outcome third = glowgrid(own, {"--show", small_content, "--from", "3", "--dump", own.file("third.raw")});
    ASSERT_EQ(third.status, 0) << third.said;
    const std::string tail = read_file(own.file("third.raw"));
    ASSERT_GT(tail.size(), 0u);
    ASSERT_LT(tail.size(), expected.size());
    EXPECT_TRUE(tail == expected.substr(expected.size() - tail.size()));
    // Another host plays the same show from the archive imagepak packs for it.
    const auto packed = test_support::run({SHOW_RUN_DIR "/imagepak", "show", small_content, own.file("small.pak")});
    ASSERT_EQ(packed.status, 0);
    const outcome hosted = glowgrid(own, {"--dump", own.file("hosted.raw"), "--seconds", "20"},
                                    {{"SHOWCORE_ARCHIVE", own.file("small.pak")}});
    ASSERT_EQ(hosted.status, 0) << hosted.said;
    const std::string hosted_frames = read_file(own.file("hosted.raw"));
    EXPECT_TRUE(hosted_frames == frames.substr(0, hosted_frames.size()));

    // The nickname finds the same person.
    const outcome by_name = glowgrid(own, {"--show", small_content, "--from", "zoe", "--dump", own.file("zoe.raw")});
    ASSERT_EQ(by_name.status, 0) << by_name.said;
}

TEST(glowgrid_own_show, check_lists_every_mistake_at_once_and_play_refuses_the_file) {
    run_folder folder(SHOWCORE_PATH);
    const fs::path content = copy_of_small_show(folder);
    const outcome fine = glowgrid(folder, {"--show", content.string(), "--check"});
    EXPECT_EQ(fine.status, 0) << fine.said;
    EXPECT_NE(fine.said.find(content.string() + ": fine"), std::string::npos) << fine.said;

    // The config file's show, found from the config's folder, is checked with it.
    std::ofstream(folder.path() / "board.toml") << "show = \"myshow/show.toml\"\n";
    const outcome configured = glowgrid(folder, {"--config", folder.file("board.toml"), "--check"});
    EXPECT_EQ(configured.status, 0) << configured.said;
    EXPECT_NE(configured.said.find(content.string() + ": fine"), std::string::npos) << configured.said;

    replace_in(content, "label = \"07.C\"", "label = \"7.C\"");
    replace_in(content, "Tanár: Fodor Éva", "Tanár: „Fodor” Éva…");
    fs::remove(content.parent_path() / "portraits/Zoe.frames");
    for (const auto& args : {std::vector<std::string>{"--show", content.string(), "--check"},
                             std::vector<std::string>{"--config", folder.file("board.toml"), "--check"},
                             std::vector<std::string>{"--show", content.string(), "--dump", folder.file("x.raw")}}) {
        const outcome refused = glowgrid(folder, args);
        EXPECT_EQ(refused.status, 2) << refused.said;
        for (const char* expected : {"show.toml:2:9: the label is two digits", "small font has no '„' (U+201E)",
                                     "small font has no '”' (U+201D)", "; write '...' instead", "no portrait for Zoe"})
            EXPECT_NE(refused.said.find(expected), std::string::npos) << expected << " in\n" << refused.said;
        EXPECT_FALSE(fs::exists(folder.file("x.raw")));
    }
    const outcome nowhere = glowgrid(folder, {"--from", "Nobody", "--dump", folder.file("x.raw")});
    EXPECT_EQ(nowhere.status, 2) << nowhere.said;
    EXPECT_NE(nowhere.said.find("the opening has heading, names, loop and the people 1 to 27"), std::string::npos)
        << nowhere.said;
}

TEST(glowgrid_own_show, a_damaged_or_hostile_archive_is_one_line_and_the_built_in_show) {
    run_folder folder(SHOWCORE_PATH);
    const outcome builtin = glowgrid(folder, {"--dump", folder.file("builtin.raw"), "--seconds", "30"});
    ASSERT_EQ(builtin.status, 0) << builtin.said;
    const std::string expected = read_file(folder.file("builtin.raw"));

    // An archive of one's own whose content record breaks a rule: the built-in roster's
    // names are short of portraits there, so the built-in archive is read instead.
    std::string hostile = read_file(SHOW_RUN_DIR "/data/images.pak");
    std::string record = std::string(1, '\x03') + "SIZE" + "content" + '\0' + "12.B" + '\0' + "only a label" + '\0';
    const std::uint32_t size = static_cast<std::uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<char>(size >> (8 * i));
    std::uint32_t directory = 0;
    for (int i = 0; i < 4; ++i) directory |= std::uint32_t(static_cast<unsigned char>(hostile[i])) << (8 * i);
    hostile.insert(4 + directory, record);
    directory += size;
    for (int i = 0; i < 4; ++i) hostile[i] = static_cast<char>(directory >> (8 * i));
    std::ofstream(folder.file("hostile.pak"), std::ios::binary) << hostile;
    std::ofstream(folder.file("empty.pak"), std::ios::binary);

    const struct {
        std::string archive;
        std::string line; // what standard error must hold; empty: nothing at all
    } cases[] = {
        {folder.file("hostile.pak"), "hostile.pak: the content record holds 2 texts, not a label, four texts and whole "
                                     "people; playing the built-in show"},
        {folder.file("missing.pak"), "missing.pak: cannot be read"},
        {folder.file("empty.pak"), ""},
    };
    for (const auto& c : cases) {
        const outcome played = glowgrid(folder, {"--dump", folder.file("played.raw"), "--seconds", "30"},
                                        {{"SHOWCORE_ARCHIVE", c.archive}});
        ASSERT_EQ(played.status, 0) << played.said;
        EXPECT_TRUE(read_file(folder.file("played.raw")) == expected) << c.archive;
        // What the library said, without a sanitizer build's own notes.
        std::string library_lines;
        std::istringstream said(played.said.substr(0, played.said.find("glowgrid: wrote")));
        for (std::string line; std::getline(said, line);)
            if (line.rfind("==", 0) != 0) library_lines += line + "\n";
        if (c.line.empty())
            EXPECT_EQ(library_lines, "") << c.archive;
        else
            EXPECT_NE(library_lines.find(c.line), std::string::npos) << library_lines;
    }
}

TEST(glowgrid_own_show, sighup_starts_a_changed_show_from_its_opening_and_refuses_a_broken_one) {
    run_folder folder(SHOWCORE_PATH);
    const fs::path content = copy_of_small_show(folder);
    test_support::spawn_options options;
    options.working_directory = folder.path();
    options.environment = {{"DISPLAY", std::nullopt}};
    options.stderr_file = folder.file("stderr.txt");
    options.stdout_file = "/dev/null";
    test_support::child player = test_support::spawn(
        {folder.file("glowgrid"), "--headless", "--show", content.string(), "--output", "raw:" + folder.file("frames.raw")},
        options);
    const auto said = [&] { return read_file(folder.file("stderr.txt")); };
    const auto frames = [&] { return fs::exists(folder.file("frames.raw")) ? fs::file_size(folder.file("frames.raw")) : 0; };
    ASSERT_TRUE(test_support::poll_until([&] { return frames() >= 576 * 10; }, 30s)) << said();

    // A broken file is refused in one line; the running show goes on.
    replace_in(content, "label = \"07.C\"", "label = \"7.C\"");
    kill(player.pid, SIGHUP);
    ASSERT_TRUE(test_support::poll_until([&] { return said().find("reload refused") != std::string::npos; }, 30s))
        << said();
    EXPECT_NE(said().find("show.toml:2:9: the label is two digits"), std::string::npos) << said();
    const auto before = frames();
    ASSERT_TRUE(test_support::poll_until([&] { return frames() > before; }, 30s));

    // A sound change starts the new show.
    replace_in(content, "label = \"7.C\"", "label = \"08.D\"");
    kill(player.pid, SIGHUP);
    ASSERT_TRUE(test_support::poll_until([&] { return said().find("anew") != std::string::npos; }, 30s)) << said();
    EXPECT_NE(said().find("playing " + content.string() + " anew"), std::string::npos) << said();
    kill(player.pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for(player, 60s), 0) << said();
}

} // namespace
