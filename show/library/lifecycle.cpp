#include "library/lifecycle.h"

#include "archive/archive.h"
#include "archive/images.h"
#include "programme/programme.h"
#include "runtime/callbacks.h"
#include "runtime/panel.h"
#include "runtime/script.h"
#include "text/text.h"

namespace show {
namespace {

enum class stage : std::uint8_t { loaded, initialised, released };

// Moves forward only: loaded -> initialised -> released.
constinit stage current = stage::loaded;

} // namespace

void initialize() {
    if (current != stage::loaded) return;
    // The heap needs no look-up here: heap_allocate stands for the process heap.
    text_init();
    archive_load();
    prepare_images();
    script_init(&show_programme);
    current = stage::initialised;
}

void step() {
    if (current != stage::initialised) return;
    script_resume_if_due();
    run_step_list();
    script_count_down();
}

void render() {
    if (current != stage::initialised) return;
    run_render_list();
}

void destroy() {
    if (current != stage::initialised) return;
    // The script is abandoned where it waits: its running effects are stopped here.
    programme_release();
    script_shutdown();
    text_shutdown();
    release_images();
    archive_release();
    current = stage::released;
}

std::uint8_t* panel_address() { return panel.data(); }

} // namespace show
