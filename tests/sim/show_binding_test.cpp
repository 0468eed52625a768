// Binding a show library by file name: the five entry points, and the one-line reasons
// when the file or an entry point is missing.
#include "host/show_binding.h"

#include <gtest/gtest.h>

namespace {

using namespace glowgrid;

TEST(show_binding, binds_the_five_entry_points_of_a_complete_library) {
    show_library show;
    std::string why;
    ASSERT_TRUE(load_show(PATTERN_SHOW_PATH, show, why)) << why;
    ASSERT_NE(show.handle, nullptr);
    std::uint8_t* panel = show.matrixaddr();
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
    struct failure_case {
        const char* file;
        const char* reason;
    };
    const failure_case cases[] = {
        {"/nonexistent/libshowcore.so", "cannot load /nonexistent/libshowcore.so: /nonexistent/libshowcore.so: "
                                        "cannot open shared object file: No such file or directory"},
        // main_step is the first of the two missing names in the order they are looked up.
        {PATTERN_SHOW_INCOMPLETE_PATH, PATTERN_SHOW_INCOMPLETE_PATH " has no entry point main_step"},
    };
    for (const failure_case& c : cases) {
        show_library show;
        std::string why;
        EXPECT_FALSE(load_show(c.file, show, why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(show.handle, nullptr);
        EXPECT_EQ(show.main_initialize, nullptr);
    }
}

} // namespace
