#include "programme/programme.h"

#include "effects/digit_rain.h"
#include "programme/effect_scenes.h"

namespace show {

void show_programme() {
    // Until the scene loop is built, the digit rain and the snake game take turns.
    for (;;) {
        digit_rain_scene();
        snake_scene();
    }
}

void programme_release() {
    // A host may quit in the middle of any scene; every stop routine here does nothing
    // for an effect that is not running.
    digit_rain_stop();
}

} // namespace show
