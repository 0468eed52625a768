// libFuzzer target: arbitrary bytes as the E1.31 id file. An id on its first line is the
// one used; anything else gives a fresh id, written back whole (one line, readable by
// this user only) and the same at the next start.
#include "fuzz_file.h"
#include "outputs/cid_store.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glowgrid;
    const std::string file = fuzz_support::write_fuzz_file("e131-cid", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    uuid given{};
    // Only a file of at most 4 KiB is read as an id.
    const bool holds_an_id = size <= 4096 && parse_uuid_text(text.substr(0, text.find('\n')), given);
    uuid id{};
    std::string note;
    if (!installation_cid(file, id, note)) __builtin_trap();
    if (holds_an_id) {
        if (id != given || !note.empty()) __builtin_trap();
        return 0;
    }
    if (!note.empty()) return 0; // kept nowhere (the folder could not be written): derived
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat info{};
    if (written != uuid_text(id) + "\n" || stat(file.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600)
        __builtin_trap();
    uuid again{};
    if (!installation_cid(file, again, note) || again != id) __builtin_trap();
    return 0;
}
