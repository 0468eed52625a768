#include "library/lifecycle.h"

#include "archive/archive.h"
#include "archive/images.h"
#include "programme/programme.h"
#include "programme/show_words.h"
#include "runtime/callbacks.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/script.h"
#include "text/text.h"

#include <cstdio>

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
    // A show of one's own comes whole from its archive; when that archive or its words
    // cannot be trusted, the built-in show plays from the built-in archive.
    const char* archive = archive_chosen();
    archive_load_file(archive);
    if (!archive_is_loaded() && archive != archive_path) {
        char line[400];
        std::snprintf(line, sizeof line, "%s: playing the built-in show", archive);
        error_line(line);
    }
    if (!archive_is_loaded() || words_load(archive) == words_source::refused) {
        if (archive != archive_path) {
            archive = archive_path;
            archive_load_file(archive);
        }
        words_release();
    }
    prepare_images();
    if (archive_is_loaded()) report_missing_portraits(archive);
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
    words_release();
    archive_release();
    current = stage::released;
}

std::uint8_t* panel_address() { return panel.data(); }

} // namespace show
