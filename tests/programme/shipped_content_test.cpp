// The shipped content file must compile to the very tables the show played before the
// content moved out of the C++ sources: the golden file holds their bytes.
#include "effects/roster.h"
#include "programme/text_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace show {
namespace {

// The bytes of a zero-terminated text, printable ASCII as it is and every other byte
// (the Windows-1250 letters) as \xNN, so the golden file reads as text.
std::string escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

std::string table_dump() {
    std::string dump = "# the shipped roster and texts, byte for byte (\\xNN is a Windows-1250 byte)\n";
    dump += "people " + std::to_string(roster.size()) + "\n";
    for (const roster_entry& e : roster)
        dump += "[" + escaped(e.full_name) + "] [" + escaped(e.display_name) + "] [" + escaped(e.anim_name) + "]\n";
    for (const text_entry& t : text_table)
        dump += std::to_string(t.low) + ".." + std::to_string(t.high) + " [" + escaped(t.text) + "]\n";
    return dump;
}

TEST(shipped_content, gives_the_tables_the_show_has_always_played) {
    const std::string path = SHOW_SOURCE_DIR "/tests/programme/golden/shipped_tables.txt";
    if (std::getenv("SHOW_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << table_dump();
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(table_dump(), golden.str());
}

} // namespace
} // namespace show
