// libFuzzer target: arbitrary bytes as a map file on disk, loaded as an output loads its
// map (load_wiring: the bounded read, then the parser). A refusal is one line that names
// the parameter; an accepted map gives each position an LED 0..4095 or none, no LED
// twice, and an LED count one past the highest.
#include "fuzz_file.h"
#include "outputs/wiring.h"

#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glowgrid;
    wiring_settings settings;
    settings.map_file = fuzz_support::write_fuzz_file("fuzz.map", data, size);
    wiring_map map;
    std::string why;
    if (!load_wiring(settings, map, why)) {
        if (why.rfind("parameter map: ", 0) != 0 || why.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    std::set<int> seen;
    int highest = -1;
    for (const int led : map.led) {
        if (led < -1 || led > 4095) __builtin_trap();
        if (led < 0) continue;
        if (!seen.insert(led).second) __builtin_trap();
        highest = std::max(highest, led);
    }
    if (map.led_count != highest + 1) __builtin_trap();
    return 0;
}
