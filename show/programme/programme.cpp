#include "programme/programme.h"

#include "runtime/script.h"

namespace show {

void show_programme() {
    // The scenes are not built yet: the panel stays dark while time passes.
    for (;;) wait_ticks(64);
}

} // namespace show
