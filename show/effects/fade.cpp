#include "effects/fade.h"

#include "runtime/panel.h"

namespace show {
namespace {

constexpr std::uint8_t fade_rate = 4;

// How dark the panel is made, 0 (almost unchanged) .. 255 (black); set by start and step.
constinit std::uint8_t fade_level = 0;

} // namespace

void fade_start() { fade_level = 0; }

void fade_step() {
    // Saturate: 252 + 4 must give 255, not wrap to 0 and flash the picture back.
    fade_level = fade_level > 255 - fade_rate ? 255 : static_cast<std::uint8_t>(fade_level + fade_rate);
}

void fade_render() {
    const unsigned factor = 255u - fade_level;
    for (auto& led : panel) led = static_cast<std::uint8_t>(led * factor / 256u);
}

void fade_stop() {}

} // namespace show
