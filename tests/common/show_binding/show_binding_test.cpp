// Binding a show library by file name: the five entry points, and the one-line reasons
// when the file cannot be mapped, an entry point is missing or the panel address is null.
#include "show_binding/show_binding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace glowgrid;

TEST(show_binding, binds_the_five_entry_points_of_a_complete_library) {
    show_library show;
    std::string why;
    ASSERT_TRUE(load_show(PATTERN_SHOW_PATH, show, why)) << why;
    ASSERT_NE(show.handle, nullptr);
    std::uint8_t* panel = show.panel;
    EXPECT_EQ(show.matrixaddr(), panel);
    show.main_initialize();
    show.main_render();
    EXPECT_EQ(panel[0], 0); // dark until the first step
    show.main_step();
    show.main_render();
    EXPECT_EQ(panel[0], 63);
    EXPECT_EQ(panel[575], 16);
    show.main_destroy();
    unload_show(show);
    EXPECT_EQ(show.handle, nullptr);
    EXPECT_EQ(show.main_step, nullptr);
}

TEST(show_binding, failures_name_what_is_missing) {
    // The show library cut to 20,000 bytes: mapping it would end in SIGBUS.
    const std::string cut = (std::filesystem::temp_directory_path() / ("cut-" + std::to_string(getpid()) + ".so")).string();
    std::filesystem::copy_file(SHOWCORE_PATH, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, 20000);
    struct failure_case {
        std::string file;
        std::string reason; // how it begins
    };
    const failure_case cases[] = {
        {"/nonexistent/libshowcore.so", "cannot load /nonexistent/libshowcore.so: /nonexistent/libshowcore.so: "
                                        "cannot open shared object file: No such file or directory"},
        // main_step is the first of the two missing names in the order they are looked up.
        {PATTERN_SHOW_INCOMPLETE_PATH, PATTERN_SHOW_INCOMPLETE_PATH " has no entry point main_step"},
        {PATTERN_SHOW_NULL_PANEL_PATH, PATTERN_SHOW_NULL_PANEL_PATH ": matrixaddr gives a null panel address"},
        {cut, "cannot load " + cut + ": the file is cut short: it has 20000 bytes, its loaded segments need "},
        {"/dev/zero", "cannot load /dev/zero: not a regular file"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.file);
        show_library show;
        std::string why;
        EXPECT_FALSE(load_show(c.file.c_str(), show, why));
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_EQ(show.handle, nullptr);
        EXPECT_EQ(show.main_initialize, nullptr);
    }
    std::filesystem::remove(cut);
}

} // namespace
