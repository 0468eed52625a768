// libFuzzer target: arbitrary bytes as a config file. Beyond the sanitizers it checks
// that a refused file gives exactly one line that starts with the file's name, and that
// what an accepted file gives stays within the ranges the reader promises and passes the
// outputs' own check.
#include "service/config.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glowgrid;
    const std::string text(reinterpret_cast<const char*>(data), size);
    service_config config;
    std::string why;
    if (!parse_config(text, "fuzz.toml", config, why)) {
        if (why.rfind("fuzz.toml:", 0) != 0 || why.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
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
    return 0;
}
