// Ends whatever a test's script left running: the script is parked, every installed
// callback is removed (last first) and the running effects release their memory, as
// main_destroy would. Lets the next test start from empty lists and a clean heap.
#pragma once

#include "programme/programme.h"
#include "runtime/callbacks.h"
#include "runtime/script.h"

namespace test_support {

inline void abandon_script() {
    show::script_restart([] {});
    for (std::size_t i = show::installed_count(show::step_list()); i-- > 0;) show::remove_step(show::step_list()[i]);
    for (std::size_t i = show::installed_count(show::render_list()); i-- > 0;)
        show::remove_render(show::render_list()[i]);
    show::programme_release();
}

} // namespace test_support
