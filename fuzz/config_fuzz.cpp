// libFuzzer target: arbitrary bytes as a config file on disk, read as a start and a
// reload read it: read_config, then check_config's reading of the map files it names
// (the folder holds a good map, hall.map, for them to find; the web address is left
// out, which would bind a port). Beyond the sanitizers it checks that a refused file
// gives exactly one line that starts with the file's name, that the file and the same
// text in memory are judged alike, and that what an accepted file gives stays within
// the ranges the reader promises and passes the outputs' own check.
#include "fuzz_file.h"
#include "service/config.h"
#include "service/config_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// 24 lines of 24 LED numbers, the first LED left out.
const std::string& good_map() {
    static const std::string text = [] {
        std::string t = "# a map the fuzzer's files may name\n";
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 24; ++column) t += std::to_string(row == 0 && column == 0 ? -1 : 24 * row + column) + " ";
            t += "\n";
        }
        return t;
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glowgrid;
    static const std::string map = fuzz_support::write_fuzz_file(
        "hall.map", reinterpret_cast<const std::uint8_t*>(good_map().data()), good_map().size());
    (void)map;
    const std::string file = fuzz_support::write_fuzz_file("fuzz.toml", data, size);
    service_config config;
    std::string why;
    const bool read = read_config(file, config, why);
    if (!read && (why.rfind(file + ":", 0) != 0 || why.find('\n') != std::string::npos)) __builtin_trap();
    service_config in_memory;
    std::string memory_why;
    if (parse_config(std::string(reinterpret_cast<const char*>(data), size), file, in_memory, memory_why) != read ||
        memory_why != why)
        __builtin_trap();
    if (!read) return 0;
    if (config.outputs.size() > most_outputs || config.schedule.size() > most_periods) __builtin_trap();
    for (const schedule_period& p : config.schedule)
        if (p.from < 0 || p.from >= 1440 || p.until < 0 || p.until >= 1440 || p.from == p.until || p.brightness < 0 ||
            p.brightness > 99)
            __builtin_trap();
    // Whatever the file said, each output passes the outputs' own check.
    for (const configured_output& out : config.outputs)
        if (!validate_output_settings(out.settings, why)) __builtin_trap();
    for (int minute = 0; minute < 1440; minute += 7) {
        const int level = scheduled_brightness(config.schedule, minute);
        if (level < 0 || level > 100) __builtin_trap();
    }
    // The map files it names, as a start reads them: refused in one line at the place
    // that names them.
    config.serve.reset();
    const std::vector<output_settings> none;
    std::string note;
    if (!check_config({file, &config, &none, std::nullopt}, why, note) &&
        (why.rfind(file + ":", 0) != 0 || why.find('\n') != std::string::npos))
        __builtin_trap();
    return 0;
}
