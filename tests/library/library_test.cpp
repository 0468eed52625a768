// The built libshowcore.so as a host sees it: its exported names and the calling contract.
#include "runtime/board.h"
#include "support/show_instance.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Names the ELF file's dynamic symbol table defines (undefined imports excluded).
std::set<std::string> defined_dynamic_symbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = [&](std::size_t offset, auto& value) {
        if (offset + sizeof value > file.size()) throw std::runtime_error("truncated ELF file");
        std::memcpy(&value, file.data() + offset, sizeof value);
    };
    Elf64_Ehdr header{};
    read(0, header);
    std::set<std::string> names;
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        read(header.e_shoff + static_cast<std::size_t>(i) * header.e_shentsize, section);
        if (section.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings{};
        read(header.e_shoff + static_cast<std::size_t>(section.sh_link) * header.e_shentsize, strings);
        for (std::size_t s = 0; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
            Elf64_Sym sym{};
            read(section.sh_offset + s * sizeof(Elf64_Sym), sym);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(library, exports_exactly_the_five_entry_points) {
    const std::set<std::string> expected{"main_initialize", "main_step", "main_render", "main_destroy",
                                         "matrixaddr"};
    EXPECT_EQ(defined_dynamic_symbols(SHOWCORE_PATH), expected);
    test_support::show_instance show; // resolves all five with dlsym or throws
}

bool all_zero(const std::uint8_t* panel) {
    return std::all_of(panel, panel + show::panel_bytes, [](std::uint8_t v) { return v == 0; });
}

TEST(library, panel_is_fixed_and_dark_before_initialisation_and_the_first_step) {
    test_support::show_instance show;
    std::uint8_t* const before = show.matrixaddr();
    EXPECT_TRUE(all_zero(before));
    show.initialize();
    EXPECT_EQ(show.matrixaddr(), before);
    show.render();
    EXPECT_TRUE(all_zero(before));
    show.destroy();
    EXPECT_EQ(show.matrixaddr(), before);
}

TEST(library, calls_out_of_the_contract_change_nothing) {
    // The frame a host sees after 50 ticks played by the book.
    test_support::show_instance reference;
    reference.initialize();
    for (int i = 0; i < 50; ++i) {
        reference.step();
        reference.render();
    }
    const std::vector<std::uint8_t> tick_50(reference.matrixaddr(), reference.matrixaddr() + show::panel_bytes);
    reference.destroy();
    ASSERT_FALSE(all_zero(tick_50.data()));

    test_support::show_instance show;
    const std::uint8_t* const panel = show.matrixaddr();
    // Before initialisation there is no script stack: stepping must not start the script.
    show.step();
    show.render();
    EXPECT_TRUE(all_zero(panel));
    // A second initialisation neither restarts nor disturbs the show.
    show.initialize();
    show.initialize();
    for (int i = 0; i < 50; ++i) {
        show.step();
        show.render();
    }
    EXPECT_EQ(std::vector<std::uint8_t>(panel, panel + show::panel_bytes), tick_50);
    // After the release nothing moves any more, not even a new initialisation.
    show.destroy();
    show.destroy();
    show.step();
    show.render();
    show.initialize();
    show.step();
    show.render();
    EXPECT_EQ(std::vector<std::uint8_t>(panel, panel + show::panel_bytes), tick_50);
}

} // namespace
