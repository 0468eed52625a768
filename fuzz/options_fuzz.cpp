// libFuzzer target: glowgrid's command-line parsing. The bytes are split at zero bytes
// into the arguments after the program's name. Parsing either refuses them with a
// reason, one line without control characters, or gives options a run can use: sizes
// and a length within their ranges, and a file for every mode that writes one. Anything
// it throws ends the run.
#include "options/options.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size && words.size() <= 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    glowgrid::options parsed;
    std::string why;
    if (!glowgrid::parse_options(static_cast<int>(argv.size()), argv.data(), parsed, why)) {
        // A reason is one line without control characters, whatever the arguments held.
        for (const char c : why)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (parsed.width < 16 || parsed.width > 4096 || parsed.height < 16 || parsed.height > 4096) __builtin_trap();
    if (parsed.ticks && *parsed.ticks < 1) __builtin_trap();
    if (parsed.mode == glowgrid::run_mode::record && parsed.record_file.empty()) __builtin_trap();
    if (parsed.mode == glowgrid::run_mode::dump && parsed.dump_file.empty()) __builtin_trap();
    return 0;
}
